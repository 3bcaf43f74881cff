// Banc du formulaire d'une opération : bases client et stock du test, accès
// typés aux champs et réponses aux boîtes qu'il ouvre.
#pragma once

#include "app/ui/onglet_fiche_client.h"

#include "app/depot_listes.h"
#include "app/liaison_test.h"
#include "app/ui/widgets.h"
#include "support/guichet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tests {

using commun::Enregistrement;
using app::ui::onglet_fiche_client::DialogueOperation;

class FormulaireOperation : public tests::BaseLiaison {
protected:
    using LigneDate = app::ui::widgets::LigneDate;

    void SetUp() override
    {
        BaseLiaison::SetUp();
        app::depot::definir_activites({"Tissage", "Broderie", "Tissus importés"});
    }

    std::unique_ptr<DialogueOperation> ouvrir(const std::optional<Enregistrement> &operation = std::nullopt,
                                              std::optional<qint64> client = std::nullopt)
    {
        return std::make_unique<DialogueOperation>(nullptr, operation, client);
    }

    static QComboBox *combo(DialogueOperation &d, const QString &cle)
    {
        return qobject_cast<QComboBox *>(d.champs[cle]);
    }
    static app::ui::widgets::ChampDecimal *montant(DialogueOperation &d, const QString &cle)
    {
        return qobject_cast<app::ui::widgets::ChampDecimal *>(d.champs[cle]);
    }
    static QLineEdit *ligne(DialogueOperation &d, const QString &cle)
    {
        return qobject_cast<QLineEdit *>(d.champs[cle]);
    }
    static QStringList textes(QComboBox *c)
    {
        QStringList resultat;
        for (int i = 0; i < c->count(); ++i)
            resultat << c->itemText(i);
        return resultat;
    }
    static QString libelle(DialogueOperation &d, QWidget *champ)
    {
        auto *l = qobject_cast<QLabel *>(d.formulaire->labelForField(champ));
        return l ? l->text() : QStringLiteral("<aucun>");
    }
    static bool visible(DialogueOperation &d, const QString &cle) { return d.formulaire->isRowVisible(d.champs[cle]); }
    static void choisir(DialogueOperation &d, const QString &cle, const QString &texte)
    {
        combo(d, cle)->setCurrentIndex(combo(d, cle)->findText(texte));
    }
    // Montant montré vide : 0 ne s'écrit pas
    static bool vide(app::ui::widgets::ChampDecimal *c) { return c->text().trimmed().isEmpty(); }

    static LigneDate *date(DialogueOperation &d, const QString &cle) { return qobject_cast<LigneDate *>(d.champs[cle]); }

    // Lance enregistrer en cliquant dans les boîtes, dans l'ordre, les boutons de
    // ces textes (vide ou rien : la boîte est fermée) ; rend les boîtes vues
    static QList<BoiteVue> enregistrer(DialogueOperation &d, const QStringList &reponses = {})
    {
        Guichet guichet;
        for (const QString &reponse : reponses)
            if (!reponse.isEmpty())
                guichet.cliquer(reponse);
        d.enregistrer();
        return guichet.vues();
    }
    // Le focus est posé sur ce champ (ou l'un de ses enfants)
    static bool focus_sur(DialogueOperation &d, QWidget *champ)
    {
        QWidget *f = d.focusWidget();
        return f && (f == champ || champ->isAncestorOf(f));
    }
};

} // namespace tests
