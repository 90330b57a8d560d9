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
        <translation>État du formulaire de vérification pour --screenshot</translation>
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
        <translation>Recette enregistrée</translation>
    </message>
    <message>
        <source>— set up below —</source>
        <translation>— à régler ci-dessous —</translation>
    </message>
    <message>
        <source>Save as a recipe</source>
        <translation>Enregistrer comme recette</translation>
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
        <translation>Vérifier</translation>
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
        <translation>VÉRIFICATIONS RÉCENTES</translation>
    </message>
    <message>
        <source>Your reviews will appear here, so you can reopen them any time.</source>
        <translation>Vos vérifications apparaîtront ici pour que vous puissiez les rouvrir à tout moment.</translation>
    </message>
    <message>
        <source>RECIPES</source>
        <translation>RECETTES</translation>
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
        <translation>Les recettes enregistrées n’ont pas pu être chargées (le moteur Quorvel est introuvable).</translation>
    </message>
    <message>
        <source>Save a review as a recipe and next month&apos;s files run in one click.</source>
        <translation>Enregistrez une vérification comme recette et les fichiers du mois prochain se traitent en un clic.</translation>
    </message>
    <message>
        <source>Review next period&apos;s files with the “%1” settings</source>
        <translation>Vérifier les fichiers de la période suivante avec les réglages « %1&#xa0;»</translation>
    </message>
</context>
</TS>
