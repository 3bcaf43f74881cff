/*
 * Sorts a QVariant into a small set of kinds and reads it by kind, so callers need not know which
 * C++ type holds a value. genre does the sorting, after est_nul has taken out the null values;
 * est_faux, texte_valeur and nombre each switch on its result. No state is kept, and a text that
 * does not read as a number gives 0 instead of an error.
 */
#include "commun/enregistrement.h"

#include "commun/nombres.h"
#include "commun/texte.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace commun {

// A QVariant holding a null QString is valid, so it is not null here: genre makes it Texte and
// est_faux finds it empty.
bool est_nul(const Valeur& v)
{
    return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

Genre genre(const Valeur& v)
{
    if (est_nul(v))
        return Genre::Nul;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong:
        return Genre::Entier;
    case QMetaType::Double: case QMetaType::Float:
        return Genre::Reel;
    case QMetaType::QString:
        return Genre::Texte;
    case QMetaType::QByteArray:
        return Genre::Blob;
    default:
        return Genre::Autre;
    }
}

bool est_faux(const Valeur& v)
{
    switch (genre(v)) {
    case Genre::Nul:
        return true;
    case Genre::Entier:
        // A negative integer wraps to a large unsigned one, so -1 is not false and one test serves
        // both signs.
        return v.toULongLong() == 0;
    case Genre::Reel:
        return v.toDouble() == 0.0;
    case Genre::Texte:
        return v.toString().isEmpty();
    case Genre::Blob:
        return v.toByteArray().isEmpty();
    case Genre::Autre:
        break;
    }
    return false;
}

QString texte_valeur(const Valeur& v)
{
    switch (genre(v)) {
    case Genre::Nul:
        return QString();
    case Genre::Texte:
        return v.toString();
    case Genre::Entier:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        // Read unsigned, since 18446744073709551615 does not fit in the qint64 that texte_entier
        // takes.
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
            return QString::number(v.toULongLong());
        return nombres::texte_entier(v.toLongLong());
    case Genre::Reel:
        return nombres::texte_reel(v.toDouble());
    case Genre::Blob:
        return QString::fromUtf8(v.toByteArray());
    case Genre::Autre:
        break;
    }
    // Les formats de Qt à motif écrivent en locale C : chiffres ASCII partout.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        // toString gives an empty text for a type it cannot convert.
        return v.toString();
    }
}

double nombre(const Valeur& v)
{
    switch (genre(v)) {
    case Genre::Entier:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? 1.0 : 0.0;
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
            return static_cast<double>(v.toULongLong());
        return static_cast<double>(v.toLongLong());
    case Genre::Reel:
        return v.toDouble();
    case Genre::Texte: {
        QString t = texte::nettoyer(v.toString());
        // A grouping mark is not removed: "1.234,5" becomes "1.234.5", which lire_decimal refuses
        // for its second point, so the result is 0.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        return nombres::lire_decimal(t).value_or(0.0);
    }
    default:
        return 0.0;
    }
}

}  // namespace commun
