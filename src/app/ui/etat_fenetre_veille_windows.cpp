// Fenêtre cachée de Windows qui reçoit les avis de réveil, d'affichage et de DPI.
// Les constantes de _FenetreVeille portent les noms des macros de windows.h :
// ce fichier ne les nomme pas.
#include "app/ui/etat_fenetre_interne.h"

#ifdef Q_OS_WIN
#include "commun/erreurs.h"

#include <windows.h>

namespace app::ui::etat_fenetre {

namespace {

// Le processus n'a qu'une fenêtre de veille : la procédure la retrouve ici.
_FenetreVeille *g_fenetre_veille = nullptr;

const wchar_t NOM_CLASSE[] = L"TavuGestionVeille";

// Réglage d'alimentation « état de l'affichage »
const GUID ETAT_AFFICHAGE = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

LRESULT CALLBACK procedure_native(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    const auto defaut = [&] { return std::intptr_t(DefWindowProcW(hwnd, message, wparam, lparam)); };
    if (!g_fenetre_veille)
        return LRESULT(defaut());
    return LRESULT(g_fenetre_veille->procedure(message, wparam, lparam, defaut));
}

} // namespace

_FenetreVeille::_FenetreVeille(_SurveillanceEcrans &surveillance) : surveillance(surveillance)
{
    g_fenetre_veille = this;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW classe{};
    classe.lpfnWndProc = procedure_native;
    classe.hInstance = module;
    classe.lpszClassName = NOM_CLASSE;
    // Un échec ici se voit à la création qui suit.
    RegisterClassW(&classe);
    // Sans parent : une fenêtre de premier niveau, qui reçoit les messages diffusés.
    const HWND fenetre = CreateWindowExW(0, NOM_CLASSE, NOM_CLASSE, 0, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);
    if (!fenetre) {
        g_fenetre_veille = nullptr;
        throw commun::Erreur(QStringLiteral("fenêtre de veille non créée"));
    }
    hwnd = fenetre;
    _avis = RegisterPowerSettingNotification(fenetre, &ETAT_AFFICHAGE, DEVICE_NOTIFY_WINDOW_HANDLE);
}

// La fenêtre reste jusqu'à la fin du processus ; ses messages vont alors à la
// procédure par défaut.
_FenetreVeille::~_FenetreVeille()
{
    if (g_fenetre_veille == this)
        g_fenetre_veille = nullptr;
}

std::unique_ptr<_FenetreVeille> installer_ecoute_windows(QApplication *, _SurveillanceEcrans &surveillance)
{
    try {
        return std::make_unique<_FenetreVeille>(surveillance);
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace app::ui::etat_fenetre
#endif
