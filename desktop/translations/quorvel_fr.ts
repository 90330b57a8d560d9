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
    <name>CurrencyBlock</name>
    <message>
        <source>first file</source>
        <translation>premier fichier</translation>
    </message>
    <message>
        <source>second file</source>
        <translation>second fichier</translation>
    </message>
    <message>
        <source>Convert amounts, %1</source>
        <translation>Convertir les montants, %1</translation>
    </message>
    <message>
        <source>Don&apos;t convert</source>
        <translation>Ne pas convertir</translation>
    </message>
    <message>
        <source>Fixed rate</source>
        <translation>Taux fixe</translation>
    </message>
    <message>
        <source>Rates file (by date)</source>
        <translation>Fichier de taux (par date)</translation>
    </message>
    <message>
        <source>Currency to convert from, %1</source>
        <translation>Devise d’origine, %1</translation>
    </message>
    <message>
        <source>Currency to convert to, %1</source>
        <translation>Devise cible, %1</translation>
    </message>
    <message>
        <source>at rate</source>
        <translation>au taux</translation>
    </message>
    <message>
        <source>Exchange rate, %1</source>
        <translation>Taux de change, %1</translation>
    </message>
    <message>
        <source>How many units of the target currency one unit of the source currency is worth</source>
        <translation>Combien d’unités de la devise cible vaut une unité de la devise d’origine</translation>
    </message>
    <message>
        <source>from</source>
        <translation>de</translation>
    </message>
    <message>
        <source>to</source>
        <translation>en</translation>
    </message>
    <message>
        <source>CSV with columns date, from, to, rate</source>
        <translation>CSV avec les colonnes date, from, to, rate</translation>
    </message>
    <message>
        <source>Rates file, %1</source>
        <translation>Fichier de taux, %1</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Choisir…</translation>
    </message>
    <message>
        <source>Currency column, %1</source>
        <translation>Colonne de devise, %1</translation>
    </message>
    <message>
        <source>Only if each row names its own currency (for example EUR or USD). Rows already in the target currency stay as they are.</source>
        <translation>Seulement si chaque ligne indique sa propre devise (par exemple EUR ou USD). Les lignes déjà dans la devise cible restent telles quelles.</translation>
    </message>
    <message>
        <source>Rate date column, %1</source>
        <translation>Colonne de la date du taux, %1</translation>
    </message>
    <message>
        <source>The date that picks the rate. Leave empty to use the date you compare.</source>
        <translation>La date qui détermine le taux. Laissez vide pour utiliser la date comparée.</translation>
    </message>
    <message>
        <source>Currency column</source>
        <translation>Colonne de devise</translation>
    </message>
    <message>
        <source>Rate date column</source>
        <translation>Colonne date du taux</translation>
    </message>
    <message>
        <source>Rates file</source>
        <translation>Fichier de taux</translation>
    </message>
    <message>
        <source>Rates files (*.csv *.tsv *.txt *.xlsx *.parquet);;All files (*)</source>
        <translation>Fichiers de taux (*.csv *.tsv *.txt *.xlsx *.parquet);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>enter the 3-letter currencies for the %1 file</source>
        <translation>saisir les devises (3 lettres) du %1 fichier</translation>
    </message>
    <message>
        <source>enter a rate above zero for the %1 file</source>
        <translation>saisir un taux supérieur à zéro pour le %1 fichier</translation>
    </message>
    <message>
        <source>enter the 3-letter target currency for the %1 file</source>
        <translation>saisir la devise cible (3 lettres) du %1 fichier</translation>
    </message>
    <message>
        <source>choose the rates file for the %1 file</source>
        <translation>choisir le fichier de taux du %1 fichier</translation>
    </message>
    <message>
        <source>enter the currency of the %1 file, or pick its currency column</source>
        <translation>saisir la devise du %1 fichier ou choisir sa colonne de devise</translation>
    </message>
    <message>
        <source>pick the date that sets the rate for the %1 file</source>
        <translation>choisir la date qui fixe le taux du %1 fichier</translation>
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
    <name>FormGrid</name>
    <message>
        <source>%1, first file</source>
        <translation>%1, premier fichier</translation>
    </message>
    <message>
        <source>%1, second file</source>
        <translation>%1, second fichier</translation>
    </message>
    <message>
        <source>lines up with</source>
        <translation>correspond à</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(aucune)</translation>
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
    <name>MatchCard</name>
    <message>
        <source>exactly the same text</source>
        <translation>exactement le même texte</translation>
    </message>
    <message>
        <source>only the digits</source>
        <translation>seulement les chiffres</translation>
    </message>
    <message>
        <source>ignoring punctuation and leading zeros</source>
        <translation>sans ponctuation ni zéros de tête</translation>
    </message>
    <message>
        <source>ignoring case, spaces and punctuation</source>
        <translation>sans tenir compte de la casse, des espaces et de la ponctuation</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Modifier…</translation>
    </message>
    <message>
        <source>Pick the columns yourself</source>
        <translation>Choisir les colonnes vous-même</translation>
    </message>
    <message>
        <source>&lt;b&gt;Rows are matched on %1 ↔ %2&lt;/b&gt; (%3) · %4% of IDs pair up (a pair written differently underneath is listed as different)</source>
        <translation>&lt;b&gt;Les lignes sont rapprochées sur %1 ↔ %2&lt;/b&gt; (%3) · %4&#xa0;% des identifiants trouvent leur paire (une paire écrite différemment à l’origine est classée comme différente)</translation>
    </message>
    <message>
        <source>Amounts %1 ↔ %2 agree on %3% of the paired rows</source>
        <translation>Les montants %1 ↔ %2 concordent sur %3&#xa0;% des lignes rapprochées</translation>
    </message>
    <message>
        <source>Dates %1 ↔ %2 on the same day</source>
        <translation>Dates %1 ↔ %2 le même jour</translation>
    </message>
    <message>
        <source>Dates %1 ↔ %2 up to 1 day apart</source>
        <translation>Dates %1 ↔ %2 à 1 jour d’écart au plus</translation>
    </message>
    <message>
        <source>Dates %1 ↔ %2 up to %3 days apart</source>
        <translation>Dates %1 ↔ %2 à %3 jours d’écart au plus</translation>
    </message>
    <message>
        <source>Rows with the same ID in the second file are added up first</source>
        <translation>Les lignes de même identifiant du second fichier sont d’abord additionnées</translation>
    </message>
    <message>
        <source>Rows with the same ID in the first file are added up first</source>
        <translation>Les lignes de même identifiant du premier fichier sont d’abord additionnées</translation>
    </message>
    <message>
        <source>&lt;b&gt;Not sure these are the right ID columns.&lt;/b&gt; Check them below before you run.</source>
        <translation>&lt;b&gt;Pas sûr que ce soient les bonnes colonnes d’identifiant.&lt;/b&gt; Vérifiez-les ci-dessous avant de lancer.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Not sure which columns hold the amounts.&lt;/b&gt; Check them below before you run.</source>
        <translation>&lt;b&gt;Pas sûr des colonnes qui contiennent les montants.&lt;/b&gt; Vérifiez-les ci-dessous avant de lancer.</translation>
    </message>
</context>
<context>
    <name>MorePanel</name>
    <message>
        <source>first file</source>
        <translation>premier fichier</translation>
    </message>
    <message>
        <source>second file</source>
        <translation>second fichier</translation>
    </message>
    <message>
        <source>Add up repeated IDs in</source>
        <translation>Additionner les identifiants répétés dans</translation>
    </message>
    <message>
        <source>Add up repeated IDs in the first file</source>
        <translation>Additionner les identifiants répétés du premier fichier</translation>
    </message>
    <message>
        <source>Add up repeated IDs in the second file</source>
        <translation>Additionner les identifiants répétés du second fichier</translation>
    </message>
    <message>
        <source>Also pair leftovers by similar names (amounts must agree)</source>
        <translation>Rapprocher aussi les restes par noms semblables (les montants doivent concorder)</translation>
    </message>
    <message>
        <source>Choose a column</source>
        <translation>Choisir une colonne</translation>
    </message>
    <message>
        <source>Names</source>
        <translation>Noms</translation>
    </message>
    <message>
        <source>% similar</source>
        <translation>&#xa0;% semblable</translation>
    </message>
    <message>
        <source>At least</source>
        <translation>Au moins</translation>
    </message>
    <message>
        <source>Detect automatically</source>
        <translation>Détecter automatiquement</translation>
    </message>
    <message>
        <source>Day first (31/12/2024)</source>
        <translation>Jour d’abord (31/12/2024)</translation>
    </message>
    <message>
        <source>Month first (12/31/2024)</source>
        <translation>Mois d’abord (12/31/2024)</translation>
    </message>
    <message>
        <source>Dot decimals (1,234.50)</source>
        <translation>Décimales à point (1,234.50)</translation>
    </message>
    <message>
        <source>Comma decimals (1.234,50)</source>
        <translation>Décimales à virgule (1.234,50)</translation>
    </message>
    <message>
        <source>Dates are written</source>
        <translation>Format des dates</translation>
    </message>
    <message>
        <source>Amounts are written</source>
        <translation>Format des montants</translation>
    </message>
    <message>
        <source>Convert amounts</source>
        <translation>Convertir les montants</translation>
    </message>
    <message>
        <source>Use this when the two files are in different currencies. Only convert one file if the other is already in the currency you convert to. Amounts are rounded to the currency&apos;s decimals before they are compared, and the allowed difference applies after converting.</source>
        <translation>Utilisez ceci quand les deux fichiers sont dans des devises différentes. Ne convertissez qu’un fichier si l’autre est déjà dans la devise cible. Les montants sont arrondis aux décimales de la devise avant d’être comparés, et l’écart autorisé s’applique après conversion.</translation>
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
        <source>Reading %1 and %2…</source>
        <translation>Lecture de %1 et %2…</translation>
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
        <source>State of the review form for --screenshot</source>
        <translation>État du formulaire de rapprochement pour --screenshot</translation>
    </message>
    <message>
        <source>Couldn&apos;t use the cache folder %1.</source>
        <translation>Impossible d’utiliser le dossier de cache %1.</translation>
    </message>
    <message>
        <source>Today %1</source>
        <translation>Aujourd’hui %1</translation>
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
        <source>Today</source>
        <translation>Aujourd’hui</translation>
    </message>
    <message>
        <source>Earlier</source>
        <translation>Plus tôt</translation>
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
        <translation>%1 vs %2</translation>
    </message>
    <message>
        <source>%1 matched · %2 different · %3 only in %4 · %5 only in %6</source>
        <translation>%1 concordantes · %2 différentes · %3 seulement dans %4 · %5 seulement dans %6</translation>
    </message>
    <message>
        <source> · %1 paired by similar name</source>
        <translation> · %1 rapprochées par nom semblable</translation>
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
        <source>1 row</source>
        <translation>1 ligne</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 lignes</translation>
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
    <name>ReconcileDialog</name>
    <message>
        <source>first</source>
        <comment>ordinal of a file</comment>
        <translation>premier</translation>
    </message>
    <message>
        <source>second</source>
        <comment>ordinal of a file</comment>
        <translation>second</translation>
    </message>
    <message>
        <source>Reconcile two files</source>
        <translation>Rapprocher deux fichiers</translation>
    </message>
    <message>
        <source>Saved recipe</source>
        <translation>Modèle enregistré</translation>
    </message>
    <message>
        <source>— set up below —</source>
        <translation>— à régler ci-dessous —</translation>
    </message>
    <message>
        <source>Save as a recipe</source>
        <translation>Enregistrer comme modèle</translation>
    </message>
    <message>
        <source>e.g. Marketplace vs bank — re-run next month in one click</source>
        <translation>p. ex. Marketplace vs banque — à relancer le mois prochain en un clic</translation>
    </message>
    <message>
        <source>Reconcile</source>
        <translation>Rapprocher</translation>
    </message>
    <message>
        <source>FIRST FILE · THE REFERENCE</source>
        <translation>PREMIER FICHIER · LA RÉFÉRENCE</translation>
    </message>
    <message>
        <source>SECOND FILE · CHECKED AGAINST IT</source>
        <translation>SECOND FICHIER · VÉRIFIÉ PAR RAPPORT À ELLE</translation>
    </message>
    <message>
        <source>No file chosen</source>
        <translation>Aucun fichier choisi</translation>
    </message>
    <message>
        <source>e.g. marketplace payouts</source>
        <translation>p. ex. versements de la marketplace</translation>
    </message>
    <message>
        <source>e.g. bank export</source>
        <translation>p. ex. export bancaire</translation>
    </message>
    <message>
        <source>The file you trust as the reference, e.g. payouts</source>
        <translation>Le fichier qui fait foi, p. ex. les versements</translation>
    </message>
    <message>
        <source>The file to check against it, e.g. the bank export</source>
        <translation>Le fichier à vérifier par rapport à lui, p. ex. l’export bancaire</translation>
    </message>
    <message>
        <source>Path of the first file</source>
        <translation>Chemin du premier fichier</translation>
    </message>
    <message>
        <source>Path of the second file</source>
        <translation>Chemin du second fichier</translation>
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
        <source>Short name used in results, e.g. Marketplace or Bank</source>
        <translation>Nom court utilisé dans les résultats, p. ex. Marketplace ou Banque</translation>
    </message>
    <message>
        <source>Name of the first file</source>
        <translation>Nom du premier fichier</translation>
    </message>
    <message>
        <source>Name of the second file</source>
        <translation>Nom du second fichier</translation>
    </message>
    <message>
        <source>Name in results</source>
        <translation>Nom dans les résultats</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Choisir…</translation>
    </message>
    <message>
        <source>HOW THE FILES LINE UP</source>
        <translation>COMMENT LES FICHIERS CORRESPONDENT</translation>
    </message>
    <message>
        <source>Choose a column</source>
        <translation>Choisir une colonne</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>Facultatif</translation>
    </message>
    <message>
        <source>Rows are the same when</source>
        <translation>Les lignes sont les mêmes si</translation>
    </message>
    <message>
        <source>ignoring case, spaces &amp; punctuation</source>
        <translation>sans casse, espaces ni ponctuation</translation>
    </message>
    <message>
        <source>…and leading zeros (ORD-0042 = ord 42)</source>
        <translation>…ni zéros de tête (ORD-0042 = ord 42)</translation>
    </message>
    <message>
        <source>only the digits match</source>
        <translation>seuls les chiffres comptent</translation>
    </message>
    <message>
        <source>exactly the same text</source>
        <translation>exactement le même texte</translation>
    </message>
    <message>
        <source>IDs are equal</source>
        <translation>Identifiants égaux</translation>
    </message>
    <message>
        <source>Compare amounts</source>
        <translation>Comparer les montants</translation>
    </message>
    <message>
        <source>Allowed difference</source>
        <translation>Écart autorisé</translation>
    </message>
    <message>
        <source>as a percentage</source>
        <translation>en pourcentage</translation>
    </message>
    <message>
        <source>Compare dates</source>
        <translation>Comparer les dates</translation>
    </message>
    <message>
        <source>same day</source>
        <translation>même jour</translation>
    </message>
    <message>
        <source> days apart</source>
        <translation> jours d’écart</translation>
    </message>
    <message>
        <source>e.g. 3 lets a bank booking land up to 3 days after the order date</source>
        <translation>p. ex. 3 permet qu’une écriture bancaire arrive jusqu’à 3 jours après la date de commande</translation>
    </message>
    <message>
        <source>Allowed date gap</source>
        <translation>Écart de dates autorisé</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Plus d’options</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Rapprocher</translation>
    </message>
    <message>
        <source>First file</source>
        <translation>Premier fichier</translation>
    </message>
    <message>
        <source>Second file</source>
        <translation>Second fichier</translation>
    </message>
    <message>
        <source>Data files (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;All files (*)</source>
        <translation>Fichiers de données (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>%1 · %2 · header on line %3</source>
        <translation>%1 · %2 · en-tête à la ligne %3</translation>
    </message>
    <message>
        <source>Working out how the two files line up…</source>
        <translation>Recherche de la correspondance entre les deux fichiers…</translation>
    </message>
    <message>
        <source>%1% paired</source>
        <translation>%1&#xa0;% rapprochés</translation>
    </message>
    <message>
        <source>%1% agree</source>
        <translation>%1&#xa0;% concordent</translation>
    </message>
    <message>
        <source>e.g.  %1   ↔   %2</source>
        <translation>p. ex.  %1   ↔   %2</translation>
    </message>
    <message>
        <source>choose the first file</source>
        <translation>choisir le premier fichier</translation>
    </message>
    <message>
        <source>choose the second file</source>
        <translation>choisir le second fichier</translation>
    </message>
    <message>
        <source>pick the columns that identify a row</source>
        <translation>choisir les colonnes qui identifient une ligne</translation>
    </message>
    <message>
        <source>give the two files different names</source>
        <translation>donner des noms différents aux deux fichiers</translation>
    </message>
    <message>
        <source>pick the date column in both files, or neither</source>
        <translation>choisir la colonne de date dans les deux fichiers, ou dans aucun</translation>
    </message>
    <message>
        <source>use a date column for the dates, not the amount column</source>
        <translation>prendre une colonne de date pour les dates, pas celle des montants</translation>
    </message>
    <message>
        <source>To continue: %1.</source>
        <translation>Pour continuer&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Results open as soon as it&apos;s done. Your files stay on this computer.</source>
        <translation>Les résultats s’ouvrent dès que c’est terminé. Vos fichiers restent sur cet ordinateur.</translation>
    </message>
    <message>
        <source>Uses the settings saved in “%1”.</source>
        <translation>Utilise les réglages enregistrés dans « %1&#xa0;».</translation>
    </message>
    <message>
        <source>Can&apos;t write to %1. Check that the folder exists and isn&apos;t read-only or full.</source>
        <translation>Impossible d’écrire dans %1. Vérifiez que le dossier existe et n’est ni en lecture seule ni plein.</translation>
    </message>
    <message>
        <source>Reconciling…</source>
        <translation>Rapprochement en cours…</translation>
    </message>
    <message>
        <source>The engine failed (exit %1).</source>
        <translation>Le moteur a échoué (code de sortie %1).</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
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
        <source>Or drop both files anywhere on this window</source>
        <translation>Ou déposez les deux fichiers n’importe où sur cette fenêtre</translation>
    </message>
    <message>
        <source>Compare two files: CSV, Excel, PDF, .xls or Parquet. Nothing leaves this computer.</source>
        <translation>Comparez deux fichiers&#xa0;: CSV, Excel, PDF, .xls ou Parquet. Rien ne quitte cet ordinateur.</translation>
    </message>
    <message>
        <source>RECENT REVIEWS</source>
        <translation>RAPPROCHEMENTS RÉCENTS</translation>
    </message>
    <message>
        <source>Your reviews will appear here, so you can reopen them any time.</source>
        <translation>Vos rapprochements apparaîtront ici pour que vous puissiez les rouvrir à tout moment.</translation>
    </message>
    <message>
        <source>RECIPES</source>
        <translation>MODÈLES</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>Chargement…</translation>
    </message>
    <message>
        <source>OPEN ONE FILE</source>
        <translation>OUVRIR UN FICHIER</translation>
    </message>
    <message>
        <source>Open a file</source>
        <translation>Ouvrir un fichier</translation>
    </message>
    <message>
        <source>Look through a file, even a large one.</source>
        <translation>Parcourir un fichier, même volumineux.</translation>
    </message>
    <message>
        <source>Saved recipes couldn&apos;t be loaded (the Quorvel engine wasn&apos;t found).</source>
        <translation>Les modèles enregistrés n’ont pas pu être chargés (le moteur Quorvel est introuvable).</translation>
    </message>
    <message>
        <source>Save a review as a recipe and next month&apos;s files run in one click.</source>
        <translation>Enregistrez un rapprochement comme modèle et les fichiers du mois prochain se traitent en un clic.</translation>
    </message>
    <message>
        <source>Review next period&apos;s files with the “%1” settings</source>
        <translation>Vérifier les fichiers de la période suivante avec les réglages « %1&#xa0;»</translation>
    </message>
</context>
</TS>
