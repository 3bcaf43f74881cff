// Texte JSON des choix de colonnes, lu et écrit en gardant l'ordre des membres.
#include "app/ui/colonnes_interne.h"

#include "commun/nombres.h"

namespace app::ui::colonnes {

namespace {

// Au-delà, un texte est refusé plutôt que d'épuiser la pile
constexpr int PROFONDEUR_MAX = 200;

// Recursive descent reader whose methods share the position i: each starts at i and, on success,
// leaves it just after what it has read. An empty optional means invalid text, and callers pass it
// straight up, so the first error ends the whole reading.
class Lecteur {
public:
    explicit Lecteur(QStringView texte) : t(texte) {}

    std::optional<QVariant> document()
    {
        auto v = valeur(0);
        blancs();
        // Nothing but blanks may follow the value: "{} x" stops at position 3 out of 4 and is
        // refused.
        if (!v || i != t.size())
            return std::nullopt;
        return v;
    }

private:
    void blancs()
    {
        while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\n' || t[i] == u'\r'))
            ++i;
    }
    bool lit(QStringView mot)
    {
        // The position moves only on a match, so valeur can try several words in turn from the
        // same place.
        if (!t.mid(i).startsWith(mot))
            return false;
        i += mot.size();
        return true;
    }

    std::optional<QVariant> valeur(int profondeur)
    {
        // The root is at depth 0 and each object or array adds 1, so a value at depth 201 makes
        // the whole text invalid.
        if (profondeur > PROFONDEUR_MAX)
            return std::nullopt;
        blancs();
        if (i >= t.size())
            return std::nullopt;
        const QChar c = t[i];
        if (c == u'{')
            return objet(profondeur);
        if (c == u'[')
            return tableau(profondeur);
        if (c == u'"') {
            auto s = chaine();
            return s ? std::optional<QVariant>(*s) : std::nullopt;
        }
        if (lit(u"true"))
            return QVariant(true);
        if (lit(u"false"))
            return QVariant(false);
        // A filled optional holding an invalid QVariant: a null that was read properly, not an
        // error.
        if (lit(u"null"))
            return QVariant();
        // Whatever begins like none of the above is tried as a number, and nombre() refuses it if
        // it is not one.
        return nombre();
    }

    std::optional<QVariant> objet(int profondeur)
    {
        ++i;
        commun::Enregistrement membres;
        blancs();
        if (i < t.size() && t[i] == u'}') {
            ++i;
            return QVariant::fromValue(membres);
        }
        for (;;) {
            blancs();
            // Also reached after a comma, so {"a": 1,} is refused: a quote must follow, not the
            // closing brace.
            if (i >= t.size() || t[i] != u'"')
                return std::nullopt;
            auto nom = chaine();
            blancs();
            if (!nom || i >= t.size() || t[i] != u':')
                return std::nullopt;
            ++i;
            auto v = valeur(profondeur + 1);
            if (!v)
                return std::nullopt;
            // Un nom répété garde sa première place et prend la dernière valeur.
            membres.definir(*nom, *v);
            blancs();
            if (i < t.size() && t[i] == u',') {
                ++i;
                continue;
            }
            if (i < t.size() && t[i] == u'}') {
                ++i;
                return QVariant::fromValue(membres);
            }
            return std::nullopt;
        }
    }

    std::optional<QVariant> tableau(int profondeur)
    {
        ++i;
        QVariantList elements;
        blancs();
        if (i < t.size() && t[i] == u']') {
            ++i;
            return elements;
        }
        for (;;) {
            // After a trailing comma, as in [1,], this call meets the bracket, which nombre()
            // refuses.
            auto v = valeur(profondeur + 1);
            if (!v)
                return std::nullopt;
            elements << *v;
            blancs();
            if (i < t.size() && t[i] == u',') {
                ++i;
                continue;
            }
            if (i < t.size() && t[i] == u']') {
                ++i;
                return elements;
            }
            return std::nullopt;
        }
    }

    std::optional<QString> chaine()
    {
        // Called with i on the opening quote. Running out of text before the closing one falls
        // through to the failure at the end.
        ++i;
        QString s;
        while (i < t.size()) {
            const QChar c = t[i++];
            if (c == u'"')
                return s;
            // Raw control characters are invalid inside a JSON string; they have to come as
            // escapes.
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                s += c;
                continue;
            }
            if (i >= t.size())
                return std::nullopt;
            const QChar e = t[i++];
            switch (e.unicode()) {
            case u'"': s += u'"'; break;
            case u'\\': s += u'\\'; break;
            case u'/': s += u'/'; break;
            case u'b': s += u'\b'; break;
            case u'f': s += u'\f'; break;
            case u'n': s += u'\n'; break;
            case u'r': s += u'\r'; break;
            case u't': s += u'\t'; break;
            case u'u': {
                bool ok = false;
                // Each escape gives one UTF-16 unit, so a character written as two surrogate
                // escapes is rebuilt simply by appending both. The length test refuses an escape
                // cut short by the end of the text.
                const uint code = t.mid(i, 4).toString().toUInt(&ok, 16);
                if (!ok || t.mid(i, 4).size() != 4)
                    return std::nullopt;
                s += QChar(char16_t(code));
                i += 4;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<QVariant> nombre()
    {
        const qsizetype debut = i;
        const auto chiffres = [this] {
            const qsizetype d = i;
            while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
                ++i;
            return i > d;
        };
        if (i < t.size() && t[i] == u'-')
            ++i;
        // A leading zero stands alone: "012" reads as 0 and leaves "12", which the caller then
        // refuses.
        if (i < t.size() && t[i] == u'0')
            ++i;
        else if (!chiffres())
            return std::nullopt;
        bool entier = true;
        if (i < t.size() && t[i] == u'.') {
            ++i;
            entier = false;
            // At least one digit must follow the point, so "1." is invalid.
            if (!chiffres())
                return std::nullopt;
        }
        if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
            ++i;
            entier = false;
            if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
                ++i;
            if (!chiffres())
                return std::nullopt;
        }
        const QStringView texte = t.mid(debut, i - debut);
        // If lire_entier gives nothing for the digits, the same text is tried as a real below.
        if (entier)
            if (const auto n = commun::nombres::lire_entier(texte))
                return QVariant(*n);
        if (const auto r = commun::nombres::lire_reel(texte))
            return QVariant(*r);
        return std::nullopt;
    }

    // A view, not a copy: the text must outlive the reader, as it does within _lire_json.
    QStringView t;
    qsizetype i = 0;
};

QString texte_chaine(const QString &s)
{
    QString r = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"': r += QStringLiteral("\\\""); break;
        case u'\\': r += QStringLiteral("\\\\"); break;
        case u'\n': r += QStringLiteral("\\n"); break;
        case u'\r': r += QStringLiteral("\\r"); break;
        case u'\t': r += QStringLiteral("\\t"); break;
        case u'\b': r += QStringLiteral("\\b"); break;
        case u'\f': r += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                r += c;
        }
    }
    return r + u'"';
}

} // namespace

std::optional<QVariant> _lire_json(QStringView texte) { return Lecteur(texte).document(); }

QString _ecrire_json(const QVariant &v)
{
    // Members come out in the record's own order, with nested values written by recursion, for
    // example {"cachees": [1, 3], "n": 5}.
    if (v.metaType() == QMetaType::fromType<commun::Enregistrement>()) {
        QStringList membres;
        for (const auto &[nom, valeur] : v.value<commun::Enregistrement>())
            membres << texte_chaine(nom) + QStringLiteral(": ") + _ecrire_json(valeur);
        return u'{' + membres.join(QStringLiteral(", ")) + u'}';
    }
    switch (commun::genre(v)) {
    case commun::Genre::Nul:
        return QStringLiteral("null");
    case commun::Genre::Entier:
        // Booleans share Genre::Entier with integers and must be tested first, or true would be
        // written as a number.
        if (v.metaType() == QMetaType::fromType<bool>())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return commun::nombres::texte_entier(v.toLongLong());
    case commun::Genre::Reel:
        return commun::nombres::texte_reel(v.toDouble());
    case commun::Genre::Texte:
        return texte_chaine(v.toString());
    default:
        break;
    }
    // Byte arrays are kept out of the list form and fall through to the text form below.
    if (v.canConvert<QVariantList>() && v.metaType() != QMetaType::fromType<QByteArray>()) {
        QStringList elements;
        for (const QVariant &e : v.toList())
            elements << _ecrire_json(e);
        return u'[' + elements.join(QStringLiteral(", ")) + u']';
    }
    // Any other type is written as a string, so reading it back gives text and not the original
    // type.
    return texte_chaine(commun::texte_valeur(v));
}

} // namespace app::ui::colonnes
