/*
 * Turns a text number and a language identifier into one UTF-8 string, using a constant table
 * built once when the program starts. A row holds the same text in three languages, and the lookup
 * first finds the row by number, then picks the column from the low ten bits of the identifier.
 * Strings come back raw, with %1, %s and %d still in them, so the caller has to fill them in. The
 * columns of a row carry the same placeholders in the same order, because a caller passes one
 * argument list whatever the language is. Rows 29 to 35 hold file names and paths instead of
 * sentences.
 */
#include "setup/SetupTexts.h"

#include <array>
#include <map>

namespace {

// Columns: English (0x0409), French (0x040C), Italian (0x0410).
const std::map<int, std::array<const char*, 3>> g_texts = {
    {1,
     {"The installation is not yet complete.\nAre you sure you want to exit?",
      "L'installation n'est pas encore terminée.\nÊtes-vous sûr de vouloir quitter le programme d'installation?",
      "L'installazione non è ancora completata.\nUscire dall'installazione?"}},
    {2, {"%1", "%1", "%1"}},
    {3, {"Select your preferred language", "Sélectionnez votre langue par défaut", "Selezionare la lingua desiderata"}},
    {4,
     {"This program will install %1 on your computer.\n\nIt is strongly recommended that you exit all Windows programs "
      "before running this Setup program.\n\nClick Cancel to quit Setup and then close any programs you have running.  "
      "Click Next to continue with the Setup program.",
      "Le programme va installer %1 sur votre ordinateur.\n\nIl est fermement conseillé de quitter tous programmes "
      "Windows avant d'exécuter ce programme d'installation.\n\nCliquez sur Annuler pour quitter le programme "
      "d'installation et fermez tout programme en cours d'exécution. Cliquez sur Suivant pour poursuivre le programme "
      "d'installation.",
      "Questo programma installerà %1 nel computer.\n\nÈ consigliabile chiudere tutte le applicazioni di Windows prima "
      "di eseguire questo programma di installazione.\n\nFare clic su Annulla per uscire dal programma di "
      "installazione e chiudere le eventuali applicazioni in esecuzione. Per procedere con l'installazione, fare clic "
      "su Avanti."}},
    {5,
     {"You are logged in on an Administrator account.", "Vous êtes connecté sur un compte d'Administrateur.",
      "L'utente è amministratore del computer."}},
    {6,
     {"You are NOT logged in on an Administrator account.", "Vous n'êtes pas connecté sur un compte d'Administrateur.",
      "L'utente NON è amministratore del computer."}},
    {7, {"Previous Installations", "Installations précédentes", "Backup installazioni precedenti"}},
    {8,
     {"No previous installation detected.", "Il n'a pas été détecté aucune installation précédente.",
      "Non sono state rilevate installazioni precedenti."}},
    {9,
     {"Previous installation detected.\n\nEach installation will be backed up in the new working directory.",
      "Une installation précédente a été détectée.\n\nChaque installation sera sauvegardé dans le nouveau répertoire "
      "de travail.",
      "Sono state rilevate installazioni precedenti.\n\nPer ciascuna installazione sarà effettuata una copia di backup "
      "nella nuova directory di lavoro."}},
    {10,
     {"Previous installation path", "Répertoire de l'installation précédente",
      "Percorso della precedente installazione"}},
    {11, {"New working directory", "Nouveau répertoire de travail", "Nuova directory di lavoro"}},
    {12, {"Change...", "Modifier...", "Cambia..."}},
    {13,
     {"Choose a new working directory.", "Choix d'un nouveau répertoire de travail.",
      "Selezionare la nuova directory di lavoro."}},
    {14,
     {"Warning!\nInvalid directory.\n%s", "Attention!\nRépertoire incorrect.\n%s",
      "Attenzione!\nDirectory non valida.\n%s"}},
    {15,
     {"Warning!\nToo many backup copies. Please contact your technical support.",
      "Attention!\nTrop de copies de sauvegarde. Contactez votre support technique.",
      "Attenzione!\nTroppe copie di backup. Contattare l'assistenza tecnica."}},
    {16, {"Install %1", "Installer %1", "Installazione di %1"}},
    {17, {"Installation directory", "Répertoire d'installation", "Directory di installazione"}},
    {18, {"Change...", "Modifier...", "Cambia..."}},
    {19,
     {"Choose an installation directory.", "Choix d'un répertoire d'installation.",
      "Selezionare la directory di installazione."}},
    {20,
     {"Checking system requirements", "Vérification de la configuration du système",
      "Verifica dei requisiti di sistema"}},
    {21, {"Copying installation files", "Copie des fichiers d'installation", "Copia dei file di installazione"}},
    {22, {"Installing files", "Installation des fichiers", "Installazione dei file"}},
    {23, {"Register components", "Inscrire des composants", "Registrazione componenti"}},
    {24,
     {"%1 setup completed successfully.", "L'installation de %1 s'est terminée correctement.",
      "Installazione di %1 completata con successo."}},
    {25, {"%1 setup failed.", "Échec de l'installation de %1.", "Installazione di %1 fallita."}},
    {26,
     {"Setup needs to restart your computer.", "Le programme d'installation doit redémarrer votre ordinateur.",
      "Per terminare l'installazione è necessario riavviare il sistema."}},
    {27,
     {"To close the wizard, click Finish.", "Pour fermer l'Assistant, cliquez sur Terminer.",
      "Per terminare la procedura guidata, scegliere Fine."}},
    {28,
     {"Warning!\nThe previous version will be restored.", "Attention!\nLa version précédente sera restauré.",
      "Attenzione!\nSarà ripristinata la versione precedente."}},
    {29, {"%1\\", "%1\\", "%1\\"}},
    {30, {"Tessora.exe", "Tessora.exe", "Tessora.exe"}},
    {31, {"%1.lnk", "%1.lnk", "%1.lnk"}},
    {32, {"TessAdmin\\TessAdmin.exe", "TessAdmin\\TessAdmin.exe", "TessAdmin\\TessAdmin.exe"}},
    {33, {"Tessora Administration Kit.lnk", "Tessora Administration Kit.lnk", "Tessora Administration Kit.lnk"}},
    {34, {"Help\\En\\%1.pdf", "Help\\F\\%1.pdf", "Help\\I\\%1.pdf"}},
    {35, {"User's Guide.lnk", "Guide de l'Utilisateur.lnk", "Guida all'Uso.lnk"}},
    {36, {"Error %d: %s", "Erreur %d: %s", "Errore %d: %s"}},
    {37,
     {"This setup requires you to have administrator privileges on this machine.\nThis program may not run "
      "correctly.\nDo you want to continue?",
      "Ce programme nécessite que vous ayez des privilèges administrateur sur cet ordinateur.\nCe programme risque de "
      "ne pas fonctionner correctement.\nVoulez-vous continuer?",
      "Per questa installazione è necessario disporre dei privilegi di amministratore.\nIl programma potrebbe non "
      "funzionare correttamente.\nContinuare?"}},
    {38,
     {"You must restart your computer to complete another application's setup.\nThis program may not run "
      "correctly.\nDo you want to continue?",
      "Le système doit etre redémarré pour terminer l'installation d'une autre application.\nCe programme risque de ne "
      "pas fonctionner correctement.\nVoulez-vous continuer?",
      "Il sistema deve essere riavviato per terminare l'installazione di un'altra applicazione.\nIl programma potrebbe "
      "non funzionare correttamente.\nContinuare?"}},
    {39, {"Bad Configuration.\n%s\n%s", "Configuration incorrecte.\n%s\n%s", "Configurazione errata.\n%s\n%s"}},
    {40,
     {"The directory could not be created.\n%s\n%s", "Impossible de créer le répertoire.\n%s\n%s",
      "Impossibile creare la directory.\n%s\n%s"}},
    {41,
     {"The file could not be created.\n%s\n%s", "Impossible de créer le fichier.\n%s\n%s",
      "Impossibile creare il file.\n%s\n%s"}},
    {42,
     {"The file could not be copied.\n%s\n%s\n%s", "Impossible de copier le fichier.\n%s\n%s\n%s",
      "Impossibile copiare il file.\n%s\n%s\n%s"}},
    {43,
     {"Invalid file size.\n%s - %d\n%s - %d", "Taille de fichier non valide.\n%s - %d\n%s - %d",
      "Dimensione del file non valida.\n%s - %d\n%s - %d"}},
    {44, {"Unable to access the file\n%s", "Impossible d'accéder au fichier\n%s", "Impossibile accedere al file\n%s"}},
    {45,
     {"Cannot install file\n%s\n%s\n%s", "Impossible d'installer le fichier\n%s\n%s\n%s",
      "Impossibile installare il file\n%s\n%s\n%s"}},
    {46,
     {"Low disk space on drive %s (%d MB free, %d MB needed)\nDo you want to continue?",
      "Faible espace disque sur le lecteur %s (%d Mo libres, %d Mo nécessaires)\nVoulez-vous continuer?",
      "Spazio insufficiente sull'unità %s (%d MB liberi, %d MB necessari)\nContinuare?"}},
    {48,
     {"The previous version could not be restored.\n%s\n%s", "La version précédente n'a pas pu être restaurée.\n%s\n%s",
      "Impossibile ripristinare la versione precedente.\n%s\n%s"}},
    {57344, {"Olvaro Tessora", "Olvaro Tessora", "Olvaro Tessora"}},
    {47,
     {"Setup could not restart your computer.\nPlease restart it yourself to complete the setup.",
      "Le programme d'installation n'a pas pu redémarrer votre ordinateur.\nRedémarrez-le vous-même pour terminer "
      "l'installation.",
      "Impossibile riavviare il sistema.\nRiavviare il computer per completare l'installazione."}},
    {48,
     {"The previous version could not be restored.\n%s\n%s", "La version précédente n'a pas pu être restaurée.\n%s\n%s",
      "Impossibile ripristinare la versione precedente.\n%s\n%s"}},
    {57344, {"Olvaro Tessora", "Olvaro Tessora", "Olvaro Tessora"}},
    {49,
     {"These installed programs cannot run from where they were installed (no permission to run them, or a folder "
      "mounted without it):\n%s",
      "Ces programmes installés ne peuvent pas s'exécuter depuis leur emplacement (pas de droit d'exécution, ou un "
      "dossier monté sans ce droit) :\n%s",
      "Questi programmi installati non possono essere eseguiti dalla loro posizione (manca il permesso di esecuzione, "
      "o la cartella è montata senza di esso):\n%s"}},
    {50,
     {"The installed programs need libraries that this computer lacks:\n%s\nInstall the runtime packages, "
      "then start Tessora:\nsudo apt-get install %s",
      "Les programmes installés ont besoin de bibliothèques absentes de cet ordinateur :\n%s\nInstallez les "
      "paquets d'exécution, puis démarrez Tessora :\nsudo apt-get install %s",
      "I programmi installati richiedono librerie assenti su questo computer:\n%s\nInstallare i pacchetti di "
      "esecuzione, poi avviare Tessora:\nsudo apt-get install %s"}},
    {51,
     {"Setup installs Tessora for the user who runs it: its programs, menu entries and settings go into that "
      "user's home.\nRun setup as the shop's user, without sudo and not as root.",
      "Le programme d'installation installe Tessora pour l'utilisateur qui le lance : programmes, menus et "
      "paramètres vont dans son dossier personnel.\nLancez-le en tant qu'utilisateur du magasin, sans sudo et "
      "pas en tant que root.",
      "L'installazione installa Tessora per l'utente che la esegue: programmi, voci di menu e impostazioni vanno "
      "nella sua cartella personale.\nEseguirla come utente del negozio, senza sudo e non come root."}},
    {52,
     {"There is not enough space on %s for the backup of the previous installation (%d MB free, %d MB needed).\n"
      "Free some space, then run setup again.",
      "Il n'y a pas assez d'espace sur %s pour la sauvegarde de l'installation précédente (%d Mo libres, %d Mo "
      "nécessaires).\nLibérez de l'espace, puis relancez l'installation.",
      "Spazio insufficiente su %s per il backup della precedente installazione (%d MB liberi, %d MB necessari).\n"
      "Liberare spazio, poi eseguire di nuovo l'installazione."}},
    {53, {"&Next >", "&Suivant >", "&Avanti >"}},
    {54, {"Cancel", "Annuler", "Annulla"}},
    {55, {"&Finish", "&Terminer", "&Fine"}},
    {56,
     {"The installation medium is incomplete: these files of its own are missing in\n%s\n%s"
      "Nothing was changed. Copy the whole medium again, then run setup again.",
      "Le support d'installation est incomplet : ces fichiers lui manquent dans\n%s\n%s"
      "Rien n'a été modifié. Copiez de nouveau tout le support, puis relancez l'installation.",
      "Il supporto di installazione è incompleto: mancano questi suoi file in\n%s\n%s"
      "Non è stato modificato nulla. Copiare di nuovo tutto il supporto, poi eseguire di nuovo l'installazione."}},
    {57, {"&Yes", "&Oui", "&Sì"}},
    {58, {"&No", "&Non", "&No"}},
    {59, {"OK", "OK", "OK"}},
};

} // namespace

// The result is a fresh string that the caller owns, and nothing is remembered between calls, so a
// language change takes effect with the next call. Take SetupText(0x040C, 54): row 54 is found,
// the language part is 12, column 1 is chosen and "Annuler" comes back. The same number with
// 0x0409 gives "Cancel". Placeholders are not looked at here: number 25 in English returns "%1
// setup failed." as it stands, and putting it on screen without formatting would show the %1.
std::string SetupText(unsigned languageId, int n)
{
    // The table is a namespace-level map filled during static initialisation, so this lookup must
    // not run from the constructor of a global object in another source file, where the order of
    // initialisation is not fixed. Using find instead of operator[] leaves the const map untouched
    // and lets an unknown number be told apart from a known one. Rows need not be listed in
    // numeric order, since the map sorts them by key.
    auto it = g_texts.find(n);
    // An unknown number, such as 0 or 60, ends here before the iterator is used, because reading
    // through end() is undefined. The caller gets an empty string and no error, so a mistyped
    // number shows up as a blank label or message.
    if (it == g_texts.end())
        return {};
    // The low ten bits of a Windows language identifier are the primary language and the bits
    // above them are the sublanguage. 0x040C & 0x3FF is 0x00C, which is 12, and 0x0410 & 0x3FF is
    // 0x010, which is 16. Dropping the sublanguage lets a regional form such as 0x080C reach the
    // French column too, and lets a caller pass the bare 12 or 16 with the same effect.
    const unsigned primary = languageId & 0x3FF;
    // Column 0 is English and stands for any language not tested below: 9 gets here as English
    // itself, and so does an identifier such as 0x0407, whose primary part 7 matches neither test.
    // An unsupported language therefore gives readable text instead of an error.
    int column = 0;
    // The numbers compared here must match the column order of the table: 12 selects the second
    // string of a row and 16 the third. Swapping two columns without changing these branches would
    // show one language under the other's name. A further language needs a wider array, a string
    // in the rows and a branch of its own.
    if (primary == 12)
        column = 1;
    else if (primary == 16)
        column = 2;
    // Array operator[] does no bounds check, and the index relies on the branches above, which can
    // leave only 0, 1 or 2. The pointer refers to a string literal, so it stays valid for the
    // whole run.
    const char* text = it->second[size_t(column)];
    // A row may leave a translation out: strings missing from the end of a row become null
    // pointers, and "" may be written for one in the middle. Both cases fall back to English. The
    // null test has to come first, since *text would otherwise read through a null pointer. For a
    // row holding only {"OK"}, a French request finds null in column 1 and returns "OK".
    if (!text || !*text)
        text = it->second[0];
    // The literal is copied into the returned std::string here. Building a string from a null
    // pointer is undefined, and there is no further fallback after English, so the first string of
    // a row must be present even when the other two are not.
    return text;
}
