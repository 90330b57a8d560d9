<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Db</name>
    <message>
        <source>Database not open</source>
        <translation>La base de données n’est pas ouverte</translation>
    </message>
    <message>
        <source>query failed</source>
        <translation>la requête a échoué</translation>
    </message>
</context>
<context>
    <name>GridView</name>
    <message>
        <source>Search all columns…</source>
        <translation>Rechercher dans toutes les colonnes…</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Data table</source>
        <translation>Tableau de données</translation>
    </message>
    <message>
        <source>&lt;b&gt;Couldn&apos;t show this data:&lt;/b&gt; %1</source>
        <translation>&lt;b&gt;Impossible d’afficher ces données&#xa0;:&lt;/b&gt; %1</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 ligne</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 lignes</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;Open file…</source>
        <translation>&amp;Ouvrir un fichier…</translation>
    </message>
    <message>
        <source>&amp;New review</source>
        <translation>&amp;Nouveau rapprochement</translation>
    </message>
    <message>
        <source>Open &amp;previous results…</source>
        <translation>Ouvrir des résultats &amp;précédents…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Look through any data file, even a very large one: open it, sort it by any column and search all of its columns.</source>
        <translation>Parcourez n’importe quel fichier de données, même très volumineux&#xa0;: ouvrez-le, triez-le selon n’importe quelle colonne et cherchez dans toutes ses colonnes.</translation>
    </message>
    <message>
        <source>Open a file…</source>
        <translation>Ouvrir un fichier…</translation>
    </message>
    <message>
        <source>Recipes</source>
        <translation>Modèles</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Reviews</source>
        <translation>Rapprochements</translation>
    </message>
    <message>
        <source>Couldn&apos;t open results</source>
        <translation>Impossible d’ouvrir les résultats</translation>
    </message>
    <message>
        <source>%1 can&apos;t be shown: this version of Quorvel has no results window yet.</source>
        <translation>Impossible d’afficher %1&#xa0;: cette version de Quorvel n’a pas encore de fenêtre de résultats.</translation>
    </message>
    <message>
        <source>Open a file</source>
        <translation>Ouvrir un fichier</translation>
    </message>
    <message>
        <source>Data files (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;All files (*)</source>
        <translation>Fichiers de données (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Results folder</source>
        <translation>Dossier de résultats</translation>
    </message>
    <message>
        <source>New review</source>
        <translation>Nouveau rapprochement</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Quit Quorvel (%1)</source>
        <translation>Quitter Quorvel (%1)</translation>
    </message>
    <message>
        <source>Switch to light</source>
        <translation>Passer au thème clair</translation>
    </message>
    <message>
        <source>Switch to dark</source>
        <translation>Passer au thème sombre</translation>
    </message>
    <message>
        <source>Couldn&apos;t start the built-in database. Quorvel will close.</source>
        <translation>Impossible de démarrer la base de données intégrée. Quorvel va se fermer.</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 ligne</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 lignes</translation>
    </message>
    <message>
        <source>1 column</source>
        <translation>1 colonne</translation>
    </message>
    <message>
        <source>%1 columns</source>
        <translation>%1 colonnes</translation>
    </message>
    <message>
        <source>%1 · %2 · header on line %3</source>
        <translation>%1 · %2 · en-tête à la ligne %3</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1 rows.&lt;/b&gt; Excel can only hold %2. It warns you when a file is too big, but if you save it anyway, &lt;b&gt;%3&lt;/b&gt; rows are gone. Quorvel shows them all.</source>
        <translation>&lt;b&gt;%1 lignes.&lt;/b&gt; Excel ne peut en contenir que %2. Il vous avertit quand un fichier est trop grand, mais si vous l’enregistrez quand même, &lt;b&gt;%3&lt;/b&gt; lignes sont perdues. Quorvel les affiche toutes.</translation>
    </message>
    <message>
        <source>Couldn&apos;t open file</source>
        <translation>Impossible d’ouvrir le fichier</translation>
    </message>
    <message>
        <source>Compare with another file</source>
        <translation>Comparer avec un autre fichier</translation>
    </message>
    <message>
        <source>Review this file against a second one</source>
        <translation>Rapprocher ce fichier d’un second fichier</translation>
    </message>
    <message>
        <source>Quorvel keeps a cleaned copy of this file on your disk until you close it. It does not encrypt files, copies or results: if this computer could be lost or taken, turn on disk encryption.</source>
        <translation>Quorvel garde une copie nettoyée de ce fichier sur votre disque jusqu’à ce que vous le fermiez. Il ne chiffre ni les fichiers, ni les copies, ni les résultats&#xa0;: si cet ordinateur peut être perdu ou volé, activez le chiffrement du disque.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Files to open</source>
        <translation>Fichiers à ouvrir</translation>
    </message>
    <message>
        <source>Open a results folder</source>
        <translation>Ouvrir un dossier de résultats</translation>
    </message>
    <message>
        <source>Render, save PNG, exit</source>
        <translation>Afficher, enregistrer en PNG, quitter</translation>
    </message>
    <message>
        <source>Results tab index for --screenshot</source>
        <translation>Numéro de l’onglet de résultats pour --screenshot</translation>
    </message>
    <message>
        <source>Type into the search box for --screenshot</source>
        <translation>Texte à saisir dans le champ de recherche pour --screenshot</translation>
    </message>
    <message>
        <source>The engine&apos;s reply wasn&apos;t understood. Is QUORVEL_CLI pointing at Quorvel?</source>
        <translation>La réponse du moteur n’a pas été comprise. QUORVEL_CLI désigne-t-il bien Quorvel&#xa0;?</translation>
    </message>
    <message>
        <source>The engine&apos;s reply wasn&apos;t understood.</source>
        <translation>La réponse du moteur n’a pas été comprise.</translation>
    </message>
    <message>
        <source>The engine failed.</source>
        <translation>Le moteur a échoué.</translation>
    </message>
    <message>
        <source>Reading %1…</source>
        <translation>Lecture de %1…</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Annulé.</translation>
    </message>
    <message>
        <source>File not found: %1</source>
        <translation>Fichier introuvable&#xa0;: %1</translation>
    </message>
    <message>
        <source>To work with a file this large, raise the limit in Settings → Limits.</source>
        <translation>Pour travailler avec un fichier aussi volumineux, augmentez la limite dans Paramètres → Limites.</translation>
    </message>
    <message>
        <source>The engine reached the time limit (%1 minutes) and was stopped.</source>
        <translation>Le moteur a atteint la limite de temps (%1 minutes) et a été arrêté.</translation>
    </message>
    <message>
        <source>The engine reached the memory limit (%1 MB) and was stopped.</source>
        <translation>Le moteur a atteint la limite de mémoire (%1 Mo) et a été arrêté.</translation>
    </message>
    <message>
        <source>The engine wrote more than %1 MB of output and was stopped.</source>
        <translation>Le moteur a produit plus de %1 Mo de sortie et a été arrêté.</translation>
    </message>
    <message>
        <source>The engine stopped unexpectedly, most likely at the memory limit (%1 MB).</source>
        <translation>Le moteur s’est arrêté de façon inattendue, très probablement à la limite de mémoire (%1 Mo).</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>The engine took longer than %1 s and was stopped.</source>
        <translation>Le moteur a mis plus de %1 s et a été arrêté.</translation>
    </message>
    <message>
        <source>Couldn&apos;t start the Quorvel engine (%1). Reinstall the app, or set QUORVEL_CLI to the engine&apos;s path.</source>
        <translation>Impossible de démarrer le moteur Quorvel (%1). Réinstallez l’application ou indiquez le chemin du moteur dans QUORVEL_CLI.</translation>
    </message>
    <message>
        <source>Couldn&apos;t start the Quorvel engine (%1). Reinstall the app.</source>
        <translation>Impossible de démarrer le moteur Quorvel (%1). Réinstallez l’application.</translation>
    </message>
    <message>
        <source>The engine failed (exit %1).</source>
        <translation>Le moteur a échoué (code de sortie %1).</translation>
    </message>
    <message>
        <source>The memory limit must be between 64 MB and 4 TB.</source>
        <translation>La limite de mémoire doit être comprise entre 64 Mo et 4 To.</translation>
    </message>
    <message>
        <source>The time limit must be between a fraction of a minute and a week.</source>
        <translation>La limite de temps doit être comprise entre une fraction de minute et une semaine.</translation>
    </message>
    <message>
        <source>Page to show for --screenshot</source>
        <translation>Page à afficher pour --screenshot</translation>
    </message>
    <message>
        <source>Couldn&apos;t use the cache folder %1.</source>
        <translation>Impossible d’utiliser le dossier de cache %1.</translation>
    </message>
    <message>
        <source>Couldn&apos;t delete %1</source>
        <translation>Impossible de supprimer %1</translation>
    </message>
    <message>
        <source>Not deleted: %1 is a link to another folder; delete it yourself if you want it gone.</source>
        <translation>Non supprimé : %1 est un lien vers un autre dossier ; supprimez-le vous-même si vous n’en voulez plus.</translation>
    </message>
    <message>
        <source>Not deleted: %1 (%2)</source>
        <translation>Non supprimé : %1 (%2)</translation>
    </message>
    <message>
        <source>Deleting Quorvel data…</source>
        <translation>Suppression des données de Quorvel…</translation>
    </message>
    <message>
        <source>the stored Limits could not be removed; delete it yourself or reset them in Settings → Limits</source>
        <translation>les limites enregistrées n’ont pas pu être supprimées ; supprimez le fichier vous-même ou réinitialisez-les dans Paramètres → Limites</translation>
    </message>
    <message>
        <source>Removed: %1.</source>
        <translation>Supprimé : %1.</translation>
    </message>
    <message numerus="yes">
        <source>Cleaned copies of files deleted: %n.</source>
        <translation>
            <numerusform>Copies nettoyées de fichiers supprimées : %n.</numerusform>
            <numerusform>Copies nettoyées de fichiers supprimées : %n.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Leftover working files deleted: %n.</source>
        <translation>
            <numerusform>Fichiers de travail restants supprimés : %n.</numerusform>
            <numerusform>Fichiers de travail restants supprimés : %n.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cleaned copy is kept because a file open now reads it: close the file and delete again to remove it.</source>
        <translation>
            <numerusform>%n copie nettoyée est conservée car un fichier ouvert la lit : fermez le fichier et supprimez à nouveau pour l’enlever.</numerusform>
            <numerusform>%n copies nettoyées sont conservées car des fichiers ouverts les lisent : fermez les fichiers et supprimez à nouveau pour les enlever.</numerusform>
        </translation>
    </message>
    <message>
        <source>Your own files and the results folders were not touched.</source>
        <translation>Vos propres fichiers et les dossiers de résultats n’ont pas été touchés.</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more not deleted.</source>
        <translation>
            <numerusform>… et %n autre non supprimé.</numerusform>
            <numerusform>… et %n autres non supprimés.</numerusform>
        </translation>
    </message>
    <message>
        <source>Not everything could be deleted: %1</source>
        <translation>Tout n’a pas pu être supprimé : %1</translation>
    </message>
    <message>
        <source>Recipe %1 of %2 finished: %3</source>
        <translation>Modèle %1 sur %2 terminé : %3</translation>
    </message>
    <message>
        <source>Running every saved recipe…</source>
        <translation>Exécution de tous les modèles enregistrés…</translation>
    </message>
    <message>
        <source>Choose a folder.</source>
        <translation>Choisissez un dossier.</translation>
    </message>
    <message>
        <source>The folder&apos;s path is too long.</source>
        <translation>Le chemin du dossier est trop long.</translation>
    </message>
    <message>
        <source>The folder&apos;s name has characters a folder name can&apos;t have.</source>
        <translation>Le nom du dossier contient des caractères qu’un nom de dossier ne peut pas contenir.</translation>
    </message>
    <message>
        <source>Choose the folder with the folder picker: its path must be complete.</source>
        <translation>Choisissez le dossier avec le sélecteur de dossiers : son chemin doit être complet.</translation>
    </message>
    <message>
        <source>Today %1</source>
        <translation>Aujourd’hui %1</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Aujourd’hui</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Hier</translation>
    </message>
    <message>
        <source>%1 days ago</source>
        <translation>il y a %1 jours</translation>
    </message>
    <message>
        <source>Earlier</source>
        <translation>Plus ancien</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Gauche</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Droite</translation>
    </message>
    <message>
        <source>%1 vs %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>%1 matched · %2 different · %3 only in %4 · %5 only in %6</source>
        <translation>%1 concordants · %2 différents · %3 seulement dans %4 · %5 seulement dans %6</translation>
    </message>
    <message>
        <source> · %1 paired by similar name</source>
        <translation> · %1 appariés par nom proche</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>Nothing opened it</source>
        <translation>Rien ne l’a ouvert</translation>
    </message>
    <message>
        <source>No program on this computer opened %1.</source>
        <translation>Aucun programme de cet ordinateur n’a ouvert %1.</translation>
    </message>
    <message>
        <source>Reviews</source>
        <translation>Rapprochements</translation>
    </message>
    <message>
        <source>Every review is kept in %1, with its results files and report.</source>
        <translation>Chaque rapprochement est conservé dans %1, avec ses fichiers de résultats et son rapport.</translation>
    </message>
    <message>
        <source>No reviews yet. Start one from New review.</source>
        <translation>Aucun rapprochement pour l’instant. Commencez-en un depuis Nouveau rapprochement.</translation>
    </message>
    <message>
        <source>Restart Quorvel</source>
        <translation>Redémarrer Quorvel</translation>
    </message>
    <message>
        <source>Quorvel couldn&apos;t start itself again. Close it and open it again to use the new language.</source>
        <translation>Quorvel n’a pas pu se relancer. Fermez-le et rouvrez-le pour utiliser la nouvelle langue.</translation>
    </message>
</context>
<context>
    <name>RecipesPage</name>
    <message>
        <source>Review next period&apos;s files with the “%1” settings</source>
        <translation>Rapprocher les fichiers de la période suivante avec les réglages « %1 »</translation>
    </message>
    <message>
        <source>%1 ↔ %2</source>
        <translation>%1 ↔ %2</translation>
    </message>
    <message>
        <source>Recipes</source>
        <translation>Modèles</translation>
    </message>
    <message>
        <source>Saved settings for a review you repeat. Pick one, choose this period&apos;s two files, Review.</source>
        <translation>Des réglages enregistrés pour un rapprochement que vous refaites. Choisissez-en un, sélectionnez les deux fichiers de la période, Rapprocher.</translation>
    </message>
    <message>
        <source>Run all recipes…</source>
        <translation>Exécuter tous les modèles…</translation>
    </message>
    <message>
        <source>Runs every saved recipe in one go, each on its own folder of files.</source>
        <translation>Exécute tous les modèles enregistrés en une fois, chacun sur son propre dossier de fichiers.</translation>
    </message>
    <message>
        <source>No recipes yet. Give a review a name under “Save as a recipe” when you set it up.</source>
        <translation>Aucun modèle pour l’instant. Donnez un nom à un rapprochement sous « Enregistrer comme modèle » lorsque vous le préparez.</translation>
    </message>
    <message>
        <source>Saved recipes couldn&apos;t be loaded (the Quorvel engine wasn&apos;t found).</source>
        <translation>Les modèles enregistrés n’ont pas pu être chargés (le moteur Quorvel est introuvable).</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>Chargement…</translation>
    </message>
</context>
<context>
    <name>RunAllDialog</name>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Ignoré</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échoué</translation>
    </message>
    <message>
        <source>%1 matched · %2 different · %3 only in the first file · %4 only in the second</source>
        <translation>%1 concordants · %2 différents · %3 seulement dans le premier fichier · %4 seulement dans le second</translation>
    </message>
    <message>
        <source>gap %1</source>
        <translation>écart %1</translation>
    </message>
    <message>
        <source>Run all recipes</source>
        <translation>Exécuter tous les modèles</translation>
    </message>
    <message>
        <source>Quorvel runs every saved recipe on one folder. Inside it, put a folder for each recipe, named like the recipe&apos;s file (for example stripe-vs-bank), holding the two files left.csv and right.csv (any supported kind of file). A recipe without a folder is skipped. Each recipe&apos;s results go in a folder of their own.</source>
        <translation>Quorvel exécute chaque modèle enregistré sur un même dossier. Mettez-y un dossier par modèle, nommé comme le fichier du modèle (par exemple stripe-vs-bank), contenant les deux fichiers left.csv et right.csv (tout type de fichier pris en charge). Un modèle sans dossier est ignoré. Les résultats de chaque modèle vont dans un dossier à part.</translation>
    </message>
    <message>
        <source>The folder with a folder of files for each recipe</source>
        <translation>Le dossier contenant un dossier de fichiers par modèle</translation>
    </message>
    <message>
        <source>Folder with the files</source>
        <translation>Dossier des fichiers</translation>
    </message>
    <message>
        <source>Choose folder…</source>
        <translation>Choisir un dossier…</translation>
    </message>
    <message>
        <source>Run all</source>
        <translation>Tout exécuter</translation>
    </message>
    <message>
        <source>Open results folder</source>
        <translation>Ouvrir le dossier des résultats</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>%1 done, %2 failed, %3 skipped.</source>
        <translation>%1 terminés, %2 échoués, %3 ignorés.</translation>
    </message>
    <message>
        <source>Stopped. The recipes listed below finished before it was stopped.</source>
        <translation>Arrêté. Les modèles listés ci-dessous ont fini avant l’arrêt.</translation>
    </message>
    <message>
        <source>The engine failed.</source>
        <translation>Le moteur a échoué.</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>Open review</source>
        <translation>Ouvrir le rapprochement</translation>
    </message>
    <message>
        <source>Open the review of %1</source>
        <translation>Ouvrir le rapprochement de %1</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>ABOUT</source>
        <translation>À PROPOS</translation>
    </message>
    <message>
        <source>Quorvel %1. Everything runs on this computer; files are never uploaded.</source>
        <translation>Quorvel %1. Tout s’exécute sur cet ordinateur ; les fichiers ne sont jamais envoyés.</translation>
    </message>
    <message>
        <source>APPEARANCE</source>
        <translation>APPARENCE</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Clair</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Sombre</translation>
    </message>
    <message>
        <source>Same as this computer</source>
        <translation>Comme cet ordinateur</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>LANGUE</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>Redémarrer maintenant</translation>
    </message>
    <message>
        <source>A new language is used the next time Quorvel starts.</source>
        <translation>Une nouvelle langue s’applique au prochain démarrage de Quorvel.</translation>
    </message>
    <message>
        <source>SHARED LIBRARY</source>
        <translation>BIBLIOTHÈQUE PARTAGÉE</translation>
    </message>
    <message>
        <source>One folder of recipes for a whole team, on a network share or a shared drive: Quorvel reads and saves every recipe there.</source>
        <translation>Un dossier de modèles pour toute une équipe, sur un partage réseau ou un lecteur partagé : Quorvel y lit et y enregistre chaque modèle.</translation>
    </message>
    <message>
        <source>Choose folder…</source>
        <translation>Choisir un dossier…</translation>
    </message>
    <message>
        <source>Stop using it</source>
        <translation>Ne plus l’utiliser</translation>
    </message>
    <message>
        <source>Shared library folder</source>
        <translation>Dossier de la bibliothèque partagée</translation>
    </message>
    <message>
        <source>Shared library</source>
        <translation>Bibliothèque partagée</translation>
    </message>
    <message>
        <source>No folder: recipes are kept on this computer.</source>
        <translation>Aucun dossier : les modèles sont conservés sur cet ordinateur.</translation>
    </message>
    <message>
        <source>Recipes are kept in %1</source>
        <translation>Les modèles sont conservés dans %1</translation>
    </message>
    <message>
        <source>The folder can&apos;t be reached now: check that the shared drive is connected.</source>
        <translation>Le dossier est inaccessible pour le moment : vérifiez que le lecteur partagé est connecté.</translation>
    </message>
    <message>
        <source>RESULTS</source>
        <translation>RÉSULTATS</translation>
    </message>
    <message>
        <source>Reviews are saved in %1</source>
        <translation>Les rapprochements sont enregistrés dans %1</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>Open previous results…</source>
        <translation>Ouvrir des résultats précédents…</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>Vider le cache</translation>
    </message>
    <message numerus="yes">
        <source>Deleted: %n. Files opened since Quorvel started are kept until it closes.</source>
        <translation>
            <numerusform>Supprimées : %n. Les fichiers ouverts depuis le démarrage de Quorvel sont conservés jusqu’à sa fermeture.</numerusform>
            <numerusform>Supprimées : %n. Les fichiers ouverts depuis le démarrage de Quorvel sont conservés jusqu’à sa fermeture.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Opening a file keeps a cleaned copy on this computer while Quorvel is open, and deletes it when the last open Quorvel closes. Clear cache keeps the copies of files open now. Copies kept now: %n (%1). Quorvel does not encrypt your files, the copies it makes while you work, or the results it writes. If this computer could be lost or taken, turn on your system&apos;s disk encryption (BitLocker, FileVault, LUKS).</source>
        <translation>
            <numerusform>Ouvrir un fichier conserve une copie nettoyée sur cet ordinateur tant que Quorvel est ouvert, et la supprime quand le dernier Quorvel ouvert se ferme. Vider le cache conserve les copies des fichiers ouverts en ce moment. Copies conservées : %n (%1). Quorvel ne chiffre ni vos fichiers, ni les copies qu’il fait pendant que vous travaillez, ni les résultats qu’il écrit. Si cet ordinateur peut être perdu ou volé, activez le chiffrement de disque de votre système (BitLocker, FileVault, LUKS).</numerusform>
            <numerusform>Ouvrir un fichier conserve une copie nettoyée sur cet ordinateur tant que Quorvel est ouvert, et la supprime quand le dernier Quorvel ouvert se ferme. Vider le cache conserve les copies des fichiers ouverts en ce moment. Copies conservées : %n (%1). Quorvel ne chiffre ni vos fichiers, ni les copies qu’il fait pendant que vous travaillez, ni les résultats qu’il écrit. Si cet ordinateur peut être perdu ou volé, activez le chiffrement de disque de votre système (BitLocker, FileVault, LUKS).</numerusform>
        </translation>
    </message>
    <message>
        <source>LIMITS</source>
        <translation>LIMITES</translation>
    </message>
    <message>
        <source>A file that needs more memory or more time than this is stopped with a message, so a damaged or hostile file can&apos;t take over the computer. Raise a limit if you work with very large files.</source>
        <translation>Un fichier qui demande plus de mémoire ou plus de temps que cela est arrêté avec un message, pour qu’un fichier endommagé ou malveillant ne puisse pas accaparer l’ordinateur. Augmentez une limite si vous travaillez avec de très gros fichiers.</translation>
    </message>
    <message>
        <source> MB</source>
        <translation> Mo</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>Memory limit</source>
        <translation>Limite de mémoire</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Limite de temps</translation>
    </message>
    <message>
        <source>Default: %1 MB (half of this computer&apos;s memory, at least 4 GB) and %2 minutes.</source>
        <translation>Par défaut : %1 Mo (la moitié de la mémoire de cet ordinateur, au moins 4 Go) et %2 minutes.</translation>
    </message>
    <message>
        <source>Reset to defaults</source>
        <translation>Rétablir les valeurs par défaut</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>Limites</translation>
    </message>
    <message>
        <source>YOUR DATA</source>
        <translation>VOS DONNÉES</translation>
    </message>
    <message>
        <source>Quorvel keeps the saved recipes and cleaned copies of the files opened on this computer. All of it can be deleted at once; your own files and the results folders are never touched.</source>
        <translation>Quorvel conserve les modèles enregistrés et des copies nettoyées des fichiers ouverts sur cet ordinateur. Tout cela peut être supprimé d’un coup ; vos propres fichiers et les dossiers de résultats ne sont jamais touchés.</translation>
    </message>
    <message>
        <source>Delete all Quorvel data…</source>
        <translation>Supprimer toutes les données de Quorvel…</translation>
    </message>
    <message>
        <source>Delete all Quorvel data?</source>
        <translation>Supprimer toutes les données de Quorvel ?</translation>
    </message>
    <message>
        <source>On this computer this deletes the saved recipes, the cleaned copies of opened files and leftover working files. It can&apos;t be undone. Your own files and the results folders (%1) are not touched.

A shared recipe library folder is never deleted, and nothing in it: only this computer&apos;s setting that names it is cleared.</source>
        <translation>Sur cet ordinateur, cela supprime les modèles enregistrés, les copies nettoyées des fichiers ouverts et les fichiers de travail restants. C’est irréversible. Vos propres fichiers et les dossiers de résultats (%1) ne sont pas touchés.

Un dossier de bibliothèque de modèles partagée n’est jamais supprimé, ni rien de ce qu’il contient : seul le réglage de cet ordinateur qui le désigne est effacé.</translation>
    </message>
    <message>
        <source>Delete all data</source>
        <translation>Supprimer toutes les données</translation>
    </message>
    <message>
        <source>Not everything was deleted</source>
        <translation>Tout n’a pas été supprimé</translation>
    </message>
    <message>
        <source>Quorvel data deleted, except what is listed</source>
        <translation>Données de Quorvel supprimées, sauf ce qui est listé</translation>
    </message>
    <message>
        <source>Quorvel data deleted</source>
        <translation>Données de Quorvel supprimées</translation>
    </message>
</context>
<context>
    <name>WelcomePage</name>
    <message>
        <source>New review</source>
        <translation>Nouveau rapprochement</translation>
    </message>
    <message>
        <source>Compare a reference file with a file to check against it. Everything stays on this computer.</source>
        <translation>Comparez un fichier de référence avec un fichier à contrôler. Tout reste sur cet ordinateur.</translation>
    </message>
    <message>
        <source>FILES</source>
        <translation>FICHIERS</translation>
    </message>
    <message>
        <source>Reference file: none chosen yet</source>
        <translation>Fichier de référence&#xa0;: aucun choisi</translation>
    </message>
    <message>
        <source>File to check: none chosen yet</source>
        <translation>Fichier à contrôler&#xa0;: aucun choisi</translation>
    </message>
    <message>
        <source>Or drop both files anywhere on this window</source>
        <translation>Ou déposez les deux fichiers n’importe où sur cette fenêtre</translation>
    </message>
    <message>
        <source>Reference file: %1</source>
        <translation>Fichier de référence&#xa0;: %1</translation>
    </message>
    <message>
        <source>File to check: %1</source>
        <translation>Fichier à contrôler&#xa0;: %1</translation>
    </message>
</context>
</TS>
