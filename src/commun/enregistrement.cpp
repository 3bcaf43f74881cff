#include "commun/enregistrement.h"

namespace commun {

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

}  // namespace commun
