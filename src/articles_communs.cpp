#include "articles_communs.h"

namespace articles_communs {

void autoriser_creation_fiches(bool valeur) { _creation_fiches_autorisee = valeur; }

}  // namespace articles_communs
