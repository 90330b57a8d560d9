<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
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
        <translation>Parcourez n’importe quel fichier de données, même très volumineux : ouvrez-le, triez-le selon n’importe quelle colonne et cherchez dans toutes ses colonnes.</translation>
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
        <source>%1 can&apos;t be shown: this version of Quorvel has no results window yet.</source>
        <translation>Impossible d’afficher %1 : cette version de Quorvel n’a pas encore de fenêtre de résultats.</translation>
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
        <translation>Fichier de référence : aucun choisi</translation>
    </message>
    <message>
        <source>File to check: none chosen yet</source>
        <translation>Fichier à contrôler : aucun choisi</translation>
    </message>
    <message>
        <source>Or drop both files anywhere on this window</source>
        <translation>Ou déposez les deux fichiers n’importe où sur cette fenêtre</translation>
    </message>
    <message>
        <source>Reference file: %1</source>
        <translation>Fichier de référence : %1</translation>
    </message>
    <message>
        <source>File to check: %1</source>
        <translation>Fichier à contrôler : %1</translation>
    </message>
</context>
</TS>
