// Outils des tests des pages Stock et Réapprovisionnement : base de stock
// neuve, erreurs imprévues notées au lieu d'être montrées, lecture des
// colonnes et captures d'écran dans les deux thèmes.
#pragma once

#include "diagnostic.h"
#include "tavustock/depot_test.h"

#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include <gtest/gtest.h>

namespace tests::stock {

// Textes des boîtes critiques du gestionnaire des erreurs imprévues.
inline QStringList& erreurs_signalees()
{
    static QStringList erreurs;
    return erreurs;
}

class PageStock : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        erreurs_signalees().clear();
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
    }
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        BaseDepot::TearDown();
    }

    static QStringList colonne(const QTableWidget* tableau, int c)
    {
        QStringList sortie;
        for (int r = 0; r < tableau->rowCount(); ++r)
            sortie.append(tableau->item(r, c)->text());
        return sortie;
    }
    static QStringList entetes(const QTableWidget* tableau)
    {
        QStringList sortie;
        for (int c = 0; c < tableau->columnCount(); ++c)
            sortie.append(tableau->horizontalHeaderItem(c)->text());
        return sortie;
    }
    // Couleur du texte posée sur la cellule, "" quand elle garde celle du thème.
    static QString couleur_texte(const QTableWidgetItem* item)
    {
        const QVariant v = item->data(Qt::ForegroundRole);
        return v.isValid() ? v.value<QBrush>().color().name() : QString();
    }

    // Capture de la page, enregistrée quand TAVU_CAPTURES nomme un dossier ;
    // rend l'image pour que le test la regarde.
    static QImage capturer(QWidget& page, const QString& nom)
    {
        page.resize(900, 420);
        page.show();
        QCoreApplication::processEvents();
        const QImage image = page.grab().toImage();
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(QDir(dossier).filePath(nom + QStringLiteral(".png")));
        }
        return image;
    }
};

}  // namespace tests::stock
