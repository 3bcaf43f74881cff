#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace commun {

// Table de clés texte qui garde l'ordre d'insertion. Une clé absente se lit
// comme la valeur par défaut ; la lecture n'ajoute jamais de clé.
template <typename V>
class TableOrdonnee {
public:
    using Paire = std::pair<QString, V>;
    using const_iterator = typename QList<Paire>::const_iterator;

    TableOrdonnee() = default;
    TableOrdonnee(std::initializer_list<Paire> paires)
    {
        for (const auto& p : paires)
            definir(p.first, p.second);
    }

    // Valeur de `cle`, ou `defaut` quand la clé manque.
    V valeur(const QString& cle, const V& defaut = V()) const
    {
        const qsizetype i = indice(cle);
        return i < 0 ? defaut : paires_[i].second;
    }
    V operator[](const QString& cle) const { return valeur(cle); }

    bool contient(const QString& cle) const { return indice(cle) >= 0; }

    // Remplace la valeur d'une clé présente à sa place, sinon l'ajoute à la fin.
    void definir(const QString& cle, const V& v)
    {
        const qsizetype i = indice(cle);
        if (i < 0)
            paires_.append({cle, v});
        else
            paires_[i].second = v;
    }

    // Ajoute à la fin une clé que l'appelant sait absente, sans la chercher.
    void ajouter_absente(const QString& cle, V v) { paires_.emplaceBack(cle, std::move(v)); }
    void reserver(qsizetype n) { paires_.reserve(n); }
    // Retire la clé ; vrai si elle était là.
    bool retirer(const QString& cle)
    {
        const qsizetype i = indice(cle);
        if (i < 0)
            return false;
        paires_.removeAt(i);
        return true;
    }

    QStringList cles() const
    {
        QStringList resultat;
        resultat.reserve(paires_.size());
        for (const auto& p : paires_)
            resultat.append(p.first);
        return resultat;
    }
    QList<V> valeurs() const
    {
        QList<V> resultat;
        resultat.reserve(paires_.size());
        for (const auto& p : paires_)
            resultat.append(p.second);
        return resultat;
    }

    qsizetype taille() const { return paires_.size(); }
    bool vide() const { return paires_.isEmpty(); }
    const_iterator begin() const { return paires_.cbegin(); }
    const_iterator end() const { return paires_.cend(); }

    friend bool operator==(const TableOrdonnee& a, const TableOrdonnee& b) { return a.paires_ == b.paires_; }

private:
    qsizetype indice(const QString& cle) const
    {
        for (qsizetype i = 0; i < paires_.size(); ++i)
            if (paires_[i].first == cle)
                return i;
        return -1;
    }

    QList<Paire> paires_;
};

}  // namespace commun
