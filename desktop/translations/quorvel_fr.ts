<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ComparePanel</name>
    <message>
        <source>Previous row</source>
        <translation>Ligne précédente</translation>
    </message>
    <message>
        <source>Next row</source>
        <translation>Ligne suivante</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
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
        <source>Saved settings for a review you repeat. Pick one, choose this period&apos;s two files, Review.</source>
        <translation>Des réglages enregistrés pour un rapprochement que vous refaites. Choisissez-en un, sélectionnez les deux fichiers de la période, Rapprocher.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Appearance, language, limits and where your files are kept.</source>
        <translation>Apparence, langue, limites et emplacement de vos fichiers.</translation>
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
        <source>Couldn&apos;t open results</source>
        <translation>Impossible d’ouvrir les résultats</translation>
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
</context>
<context>
    <name>ResultsWindow</name>
    <message>
        <source>Folder not opened</source>
        <translation>Dossier non ouvert</translation>
    </message>
    <message>
        <source>Report not opened</source>
        <translation>Rapport non ouvert</translation>
    </message>
    <message>
        <source>This computer has no app set up to open folders from Quorvel.</source>
        <translation>Aucune application n’est configurée sur cet ordinateur pour ouvrir des dossiers depuis Quorvel.</translation>
    </message>
    <message>
        <source>This computer has no app set up to open web pages from Quorvel. The report is a single file: open it in any browser, or save a copy to send it.</source>
        <translation>Aucune application n’est configurée sur cet ordinateur pour ouvrir des pages web depuis Quorvel. Le rapport est un seul fichier&#xa0;: ouvrez-le dans n’importe quel navigateur, ou enregistrez-en une copie pour l’envoyer.</translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation>Copier le chemin</translation>
    </message>
    <message>
        <source>Save a copy…</source>
        <translation>Enregistrer une copie…</translation>
    </message>
    <message>
        <source>Save a copy of the report</source>
        <translation>Enregistrer une copie du rapport</translation>
    </message>
    <message>
        <source>Web page (*.html)</source>
        <translation>Page web (*.html)</translation>
    </message>
    <message>
        <source>Report not saved</source>
        <translation>Rapport non enregistré</translation>
    </message>
    <message>
        <source>Couldn&apos;t write %1.</source>
        <translation>Impossible d’écrire %1.</translation>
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
        <source>No results summary in %1</source>
        <translation>Aucun résumé de résultats dans %1</translation>
    </message>
    <message>
        <source>The results summary in %1 is too large to be one of Quorvel&apos;s.</source>
        <translation>Le résumé des résultats dans %1 est trop volumineux pour venir de Quorvel.</translation>
    </message>
    <message>
        <source>The results summary in %1 is damaged or incomplete.</source>
        <translation>Le résumé des résultats dans %1 est endommagé ou incomplet.</translation>
    </message>
    <message>
        <source>Reviews</source>
        <translation>Rapprochements</translation>
    </message>
    <message>
        <source>%1 vs %2</source>
        <translation>%1 contre %2</translation>
    </message>
    <message>
        <source>%1: %2  ·  %3: %4</source>
        <translation>%1&#xa0;: %2  ·  %3&#xa0;: %4</translation>
    </message>
    <message>
        <source>matched on %1 ↔ %2</source>
        <translation>rapproché sur %1 ↔ %2</translation>
    </message>
    <message>
        <source>Open results folder</source>
        <translation>Ouvrir le dossier des résultats</translation>
    </message>
    <message>
        <source>Share report</source>
        <translation>Partager le rapport</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>Ouvrir dans le navigateur</translation>
    </message>
    <message>
        <source>Copy file</source>
        <translation>Copier le fichier</translation>
    </message>
    <message>
        <source>This review has no report (it was made by an older version).</source>
        <translation>Ce rapprochement n’a pas de rapport (il a été fait avec une version plus ancienne).</translation>
    </message>
    <message>
        <source>Run again with new files…</source>
        <translation>Relancer avec de nouveaux fichiers…</translation>
    </message>
    <message>
        <source>Review next period&apos;s files with the same settings</source>
        <translation>Rapprocher les fichiers de la période suivante avec les mêmes réglages</translation>
    </message>
    <message>
        <source>Things to know</source>
        <translation>À savoir</translation>
    </message>
    <message>
        <source>Matched but different</source>
        <translation>Rapprochées mais différentes</translation>
    </message>
    <message>
        <source>Only in %1</source>
        <translation>Seulement dans %1</translation>
    </message>
    <message>
        <source>Matched</source>
        <translation>Rapprochées</translation>
    </message>
    <message>
        <source>Paired by similar name, check each</source>
        <translation>Appariées par nom similaire, à vérifier une à une</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Row in file</source>
        <translation>Ligne dans le fichier</translation>
    </message>
    <message>
        <source>Only in %1: no row in %2 has this ID.</source>
        <translation>Seulement dans %1&#xa0;: aucune ligne de %2 n’a cet identifiant.</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>Identifiant</translation>
    </message>
    <message>
        <source>%1 ↔ %2</source>
        <translation>%1 ↔ %2</translation>
    </message>
    <message>
        <source>Copy IDs</source>
        <translation>Copier les identifiants</translation>
    </message>
    <message>
        <source>Export selection…</source>
        <translation>Exporter la sélection…</translation>
    </message>
    <message>
        <source>Clear the selection</source>
        <translation>Effacer la sélection</translation>
    </message>
    <message>
        <source>Export the selected rows</source>
        <translation>Exporter les lignes sélectionnées</translation>
    </message>
    <message>
        <source>%1 rows are selected. Writing them may take a while. Continue?</source>
        <translation>%1 lignes sont sélectionnées. Les écrire peut prendre un moment. Continuer&#xa0;?</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>Échec de l’export</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Export en cours…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>What differs</source>
        <translation>Différence</translation>
    </message>
    <message>
        <source>What else differs</source>
        <translation>Autres différences</translation>
    </message>
    <message>
        <source>Match score</source>
        <translation>Score de correspondance</translation>
    </message>
    <message>
        <source>Matched by</source>
        <translation>Rapproché par</translation>
    </message>
    <message>
        <source>Row</source>
        <translation>Ligne</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Clé</translation>
    </message>
    <message>
        <source>Rows combined</source>
        <translation>Lignes regroupées</translation>
    </message>
    <message>
        <source>Difference (%1)</source>
        <translation>Écart (%1)</translation>
    </message>
    <message>
        <source>Days apart (%1)</source>
        <translation>Jours d’écart (%1)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Nothing here — every row found in both files has the same values.</source>
        <translation>Rien ici — chaque ligne présente dans les deux fichiers a les mêmes valeurs.</translation>
    </message>
    <message>
        <source>Nothing here — every row in %1 was found in %2.</source>
        <translation>Rien ici — chaque ligne de %1 a été trouvée dans %2.</translation>
    </message>
    <message>
        <source>No rows matched. Check that the key columns are the right ones.</source>
        <translation>Aucune ligne rapprochée. Vérifiez que les colonnes clés sont les bonnes.</translation>
    </message>
    <message>
        <source>Nothing here — no rows were paired by similar name.</source>
        <translation>Rien ici — aucune ligne n’a été appariée par nom similaire.</translation>
    </message>
    <message>
        <source>This row was saved as an Excel file, which Quorvel can&apos;t show here. Open %1.xlsx from the results folder, or run again from Quorvel to see it in the app.</source>
        <translation>Cette ligne a été enregistrée dans un fichier Excel, que Quorvel ne peut pas afficher ici. Ouvrez %1.xlsx dans le dossier des résultats, ou relancez depuis Quorvel pour la voir dans l’application.</translation>
    </message>
    <message>
        <source>These %1 rows were saved as an Excel file, which Quorvel can&apos;t show here. Open %2.xlsx from the results folder, or run again from Quorvel to see them in the app.</source>
        <translation>Ces %1 lignes ont été enregistrées dans un fichier Excel, que Quorvel ne peut pas afficher ici. Ouvrez %2.xlsx dans le dossier des résultats, ou relancez depuis Quorvel pour les voir dans l’application.</translation>
    </message>
    <message>
        <source>The file with this row is missing from the results folder (%1).</source>
        <translation>Le fichier contenant cette ligne manque dans le dossier des résultats (%1).</translation>
    </message>
    <message>
        <source>The file with these %1 rows is missing from the results folder (%2).</source>
        <translation>Le fichier contenant ces %1 lignes manque dans le dossier des résultats (%2).</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>%1 sélectionnée(s)</translation>
    </message>
</context>
<context>
    <name>ReviewPanel</name>
    <message>
        <source>%1 total</source>
        <translation>Total %1</translation>
    </message>
    <message>
        <source>Gap to explain</source>
        <translation>Écart à expliquer</translation>
    </message>
    <message>
        <source>Why the totals differ</source>
        <translation>Pourquoi les totaux diffèrent</translation>
    </message>
    <message>
        <source>%1 vs %2</source>
        <translation>%1 contre %2</translation>
    </message>
    <message>
        <source>Gap</source>
        <translation>Écart</translation>
    </message>
    <message>
        <source>from differences on matched rows</source>
        <translation>des écarts sur les lignes rapprochées</translation>
    </message>
    <message>
        <source>from rows only in %1</source>
        <translation>des lignes seulement dans %1</translation>
    </message>
    <message>
        <source>Shows these rows below</source>
        <translation>Affiche ces lignes ci-dessous</translation>
    </message>
    <message>
        <source>Show these rows</source>
        <translation>Afficher ces lignes</translation>
    </message>
    <message>
        <source>1 row is in both files and agrees.</source>
        <translation>1 ligne figure dans les deux fichiers et concorde.</translation>
    </message>
    <message>
        <source>%1 rows are in both files and agree.</source>
        <translation>%1 lignes figurent dans les deux fichiers et concordent.</translation>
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
