// Messages JSON échangés avec le relais : lecture qui garde l'ordre des
// membres, écriture dans la forme du poste.
#include "app/scan_ws.h"

#include <QLocale>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace app::scan_ws {

namespace {

// Au-delà, le texte est tenu pour illisible plutôt que d'épuiser la pile.
constexpr int PROFONDEUR_MAX = 500;

// Thrown from whatever depth the reading has reached, it unwinds all the recursion at once. It
// carries neither position nor reason, since lire_json catches it and turns it into an absent
// result.
struct TexteIllisible {};

// Recursive descent over one shared cursor: each reading method starts at the current character
// and leaves the cursor just after what it consumed. The cursor is not rewound, so an instance
// reads a single document.
class Lecteur {
public:
    explicit Lecteur(const QString& texte) : t_(texte) {}

    commun::Valeur document()
    {
        commun::Valeur v = valeur(0);
        blancs();
        // Only blanks may follow the root value: "{} x" is refused even though its object was read
        // in full.
        if (i_ != t_.size())
            throw TexteIllisible{};
        return v;
    }

private:
    void blancs()
    {
        while (i_ < t_.size() && (t_[i_] == u' ' || t_[i_] == u'\t' || t_[i_] == u'\n' || t_[i_] == u'\r'))
            ++i_;
    }
    // At the end of the text this gives a null QChar, which equals none of the characters the
    // callers test for, so they can compare without checking bounds first.
    QChar courant() const { return i_ < t_.size() ? t_[i_] : QChar(); }
    void attendre(QChar c)
    {
        if (courant() != c)
            throw TexteIllisible{};
        ++i_;
    }
    void mot(QStringView m)
    {
        // mid() stops at the end of the text, so a truncated "tru" compares unequal instead of
        // reading out of bounds. With "truex" the word is accepted, and the "x" left over makes
        // the caller fail.
        if (QStringView(t_).mid(i_, m.size()) != m)
            throw TexteIllisible{};
        i_ += m.size();
    }

    commun::Valeur valeur(int profondeur)
    {
        // The root is at depth 0 and each container passes depth + 1 to its contents. So 501
        // nested arrays are read, the innermost being at depth 500, and a 502nd is refused.
        if (profondeur > PROFONDEUR_MAX)
            throw TexteIllisible{};
        blancs();
        const QChar c = courant();
        if (c == u'{')
            return QVariant::fromValue(objet_(profondeur));
        if (c == u'[')
            return liste(profondeur);
        if (c == u'"')
            return chaine();
        if (c == u't') {
            mot(u"true");
            return true;
        }
        if (c == u'f') {
            mot(u"false");
            return false;
        }
        if (c == u'n') {
            mot(u"null");
            // JSON null becomes an invalid value, which ecrire turns back into null.
            return commun::Valeur();
        }
        // No other first character is sorted out here: nombre() requires a digit, so it also
        // rejects the end of the text, a stray letter or a closing bracket.
        return nombre();
    }

    Message objet_(int profondeur)
    {
        Message m;
        attendre(u'{');
        blancs();
        if (courant() == u'}') {
            ++i_;
            return m;
        }
        for (;;) {
            blancs();
            // After a comma a key is mandatory, so "{"a":1,}" fails here on the brace. In liste()
            // the same trailing comma fails in valeur().
            const QString cle = chaine();
            blancs();
            attendre(u':');
            m.definir(cle, valeur(profondeur + 1));
            blancs();
            if (courant() == u'}') {
                ++i_;
                return m;
            }
            attendre(u',');
        }
    }

    QVariantList liste(int profondeur)
    {
        QVariantList l;
        attendre(u'[');
        blancs();
        if (courant() == u']') {
            ++i_;
            return l;
        }
        for (;;) {
            l.append(valeur(profondeur + 1));
            blancs();
            if (courant() == u']') {
                ++i_;
                return l;
            }
            attendre(u',');
        }
    }

    int hexa4()
    {
        // This bound must come first, because the loop below indexes the four characters directly.
        if (i_ + 4 > t_.size())
            throw TexteIllisible{};
        bool lu = false;
        const int code = QStringView(t_).mid(i_, 4).toInt(&lu, 16);
        // toInt() alone is too lenient, as it takes a sign: "+12f" would convert. Each of the four
        // characters must therefore be a hexadecimal digit.
        for (int k = 0; k < 4; ++k)
            if (!QStringView(u"0123456789abcdefABCDEF").contains(t_[i_ + k]))
                lu = false;
        if (!lu)
            throw TexteIllisible{};
        i_ += 4;
        return code;
    }

    QString chaine()
    {
        attendre(u'"');
        QString s;
        for (;;) {
            if (i_ >= t_.size())
                throw TexteIllisible{};
            const QChar c = t_[i_++];
            if (c == u'"')
                return s;
            // A raw control character, such as a line break inside the quotes, is refused; it has
            // to arrive escaped.
            if (c.unicode() < 0x20)
                throw TexteIllisible{};
            if (c != u'\\') {
                s += c;
                continue;
            }
            if (i_ >= t_.size())
                throw TexteIllisible{};
            const QChar e = t_[i_++];
            switch (e.unicode()) {
            case '"': s += u'"'; break;
            case '\\': s += u'\\'; break;
            case '/': s += u'/'; break;
            case 'b': s += u'\b'; break;
            case 'f': s += u'\f'; break;
            case 'n': s += u'\n'; break;
            case 'r': s += u'\r'; break;
            case 't': s += u'\t'; break;
            case 'u': s += QChar(char16_t(hexa4())); break;
            default: throw TexteIllisible{};
            }
        }
    }

    commun::Valeur nombre()
    {
        const qsizetype debut = i_;
        if (courant() == u'-')
            ++i_;
        // Advances over the digits and returns how many there were; 0 tells the caller that a
        // mandatory digit is missing.
        auto chiffres = [this] {
            const qsizetype d = i_;
            while (i_ < t_.size() && t_[i_] >= u'0' && t_[i_] <= u'9')
                ++i_;
            return i_ - d;
        };
        // A leading zero stands alone: for "012" the number read is 0, and the remaining "12" is
        // refused by the caller.
        if (courant() == u'0')
            ++i_;
        else if (chiffres() == 0)
            throw TexteIllisible{};
        bool entier = true;
        if (courant() == u'.') {
            ++i_;
            entier = false;
            if (chiffres() == 0)
                throw TexteIllisible{};
        }
        if (courant() == u'e' || courant() == u'E') {
            ++i_;
            entier = false;
            if (courant() == u'+' || courant() == u'-')
                ++i_;
            if (chiffres() == 0)
                throw TexteIllisible{};
        }
        const QStringView texte = QStringView(t_).mid(debut, i_ - debut);
        // A point or an exponent is enough to make a double, so 1.0 and 1e3 are not integers here.
        // An integer too large for a qint64, such as 9223372036854775808, falls through to the
        // double conversion and may lose precision.
        if (entier) {
            bool lu = false;
            const qint64 n = texte.toLongLong(&lu);
            if (lu)
                return n;
        }
        // The C locale keeps the point as decimal separator whatever the system's language.
        return QLocale::c().toDouble(texte);
    }

    // A reference, not a copy: the text must outlive the reader. lire_json builds and uses it
    // within one expression.
    const QString& t_;
    qsizetype i_ = 0;
};

void echapper(QString& sortie, const QString& texte)
{
    sortie += u'"';
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': sortie += QStringLiteral("\\\""); break;
        case u'\\': sortie += QStringLiteral("\\\\"); break;
        case u'\n': sortie += QStringLiteral("\\n"); break;
        case u'\r': sortie += QStringLiteral("\\r"); break;
        case u'\t': sortie += QStringLiteral("\\t"); break;
        case u'\b': sortie += QStringLiteral("\\b"); break;
        case u'\f': sortie += QStringLiteral("\\f"); break;
        default:
            // Hors ASCII (chaque moitié d'une paire de substitution comprise) et
            // caractères de contrôle : \u et quatre chiffres minuscules.
            if (u < 0x20 || u > 0x7E)
                sortie += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                sortie += c;
        }
    }
    sortie += u'"';
}

// Appends one value to the output, calling itself for contents. The branch depends on the exact
// type stored, and a type that none of them recognises ends up as a quoted string. Unlike reading,
// writing has no depth limit.
void ecrire(QString& sortie, const commun::Valeur& v)
{
    const QMetaType type = v.metaType();
    if (!v.isValid() || v.isNull()) {
        sortie += QStringLiteral("null");
    } else if (type == QMetaType::fromType<Message>()) {
        const Message m = v.value<Message>();
        sortie += u'{';
        bool premier = true;
        for (const auto& [cle, valeur] : m) {
            if (!premier)
                sortie += QStringLiteral(", ");
            premier = false;
            echapper(sortie, cle);
            sortie += QStringLiteral(": ");
            ecrire(sortie, valeur);
        }
        sortie += u'}';
    } else if (type == QMetaType::fromType<QVariantList>() || type == QMetaType::fromType<QStringList>()
               || type == QMetaType::fromType<QList<Message>>()) {
        QVariantList liste;
        // Each message is wrapped in a value of its own so that the recursive call recognises it
        // as an object.
        if (type == QMetaType::fromType<QList<Message>>())
            for (const Message& m : v.value<QList<Message>>())
                liste.append(QVariant::fromValue(m));
        else
            liste = v.toList();
        sortie += u'[';
        for (qsizetype i = 0; i < liste.size(); ++i) {
            if (i)
                sortie += QStringLiteral(", ");
            ecrire(sortie, liste.at(i));
        }
        sortie += u']';
    } else if (type == QMetaType::fromType<QVariantMap>()) {
        // Goes through a Message to share the object branch. A QVariantMap iterates by key, so its
        // members are supplied in key order, not in the order they were inserted.
        Message m;
        const QVariantMap carte = v.toMap();
        for (auto it = carte.cbegin(); it != carte.cend(); ++it)
            m.definir(it.key(), it.value());
        ecrire(sortie, QVariant::fromValue(m));
    } else if (type == QMetaType::fromType<bool>()) {
        sortie += v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (type == QMetaType::fromType<double>() || type == QMetaType::fromType<float>()) {
        const double d = v.toDouble();
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(d)) {
            sortie += QStringLiteral("null");
            return;
        }
        QString texte = QString::number(d, 'g', QLocale::FloatingPointShortest);
        // Keeps a whole double distinct from an integer: 3.0 would come out as "3" and be read
        // back as a qint64, so it is written "3.0". A form with an exponent, such as 1e+20,
        // already reads back as a double.
        if (!texte.contains(u'.') && !texte.contains(u'e'))
            texte += QStringLiteral(".0");
        sortie += texte;
    } else if (commun::genre(v) == commun::Genre::Entier) {
        sortie += commun::texte_valeur(v);
    } else {
        echapper(sortie, commun::texte_valeur(v));
    }
}

}  // namespace

// The text "null" gives a present result holding a null value, whereas empty or invalid text gives
// an absent one; callers must test the optional before the value.
std::optional<commun::Valeur> lire_json(const QString& texte)
{
    try {
        return Lecteur(texte).document();
    } catch (const TexteIllisible&) {
        return std::nullopt;
    }
}

bool est_objet(const commun::Valeur& valeur)
{
    return valeur.metaType() == QMetaType::fromType<Message>();
}

// An empty object and a value that is no object give the same empty result; est_objet tells them
// apart.
Message objet(const commun::Valeur& valeur)
{
    return est_objet(valeur) ? valeur.value<Message>() : Message();
}

commun::Valeur valeur_objet(const Message& message)
{
    return QVariant::fromValue(message);
}

QString ecrire_json(const commun::Valeur& valeur)
{
    QString sortie;
    ecrire(sortie, valeur);
    return sortie;
}

QString ecrire_message(const Message& message)
{
    return ecrire_json(valeur_objet(message));
}

}  // namespace app::scan_ws
