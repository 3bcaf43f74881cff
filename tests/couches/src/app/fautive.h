// Logique fautive : deux en-têtes de widgets et un écran.
#pragma once
#include <QString>
#include <QWidget>
#  include <QtWidgets/QLabel>
#include "app/ui/ecran_propre.h"
