<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;Open file…</source>
        <translation>Datei ö&amp;ffnen…</translation>
    </message>
    <message>
        <source>&amp;New review</source>
        <translation>&amp;Neuer Abgleich</translation>
    </message>
    <message>
        <source>Open &amp;previous results…</source>
        <translation>&amp;Frühere Ergebnisse öffnen…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Look through any data file, even a very large one: open it, sort it by any column and search all of its columns.</source>
        <translation>Sehen Sie sich jede Datendatei an, auch eine sehr große: öffnen, nach jeder Spalte sortieren und alle Spalten durchsuchen.</translation>
    </message>
    <message>
        <source>Open a file…</source>
        <translation>Datei öffnen…</translation>
    </message>
    <message>
        <source>Recipes</source>
        <translation>Vorlagen</translation>
    </message>
    <message>
        <source>Saved settings for a review you repeat. Pick one, choose this period&apos;s two files, Review.</source>
        <translation>Gespeicherte Einstellungen für einen Abgleich, den Sie regelmäßig wiederholen. Vorlage wählen, die beiden Dateien dieses Zeitraums auswählen, Abgleichen.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Appearance, language, limits and where your files are kept.</source>
        <translation>Darstellung, Sprache, Grenzen und wo Ihre Dateien liegen.</translation>
    </message>
    <message>
        <source>Reviews</source>
        <translation>Abgleiche</translation>
    </message>
    <message>
        <source>Every review is kept in %1, with its results files and report.</source>
        <translation>Jeder Abgleich wird mit seinen Ergebnisdateien und seinem Bericht in %1 aufbewahrt.</translation>
    </message>
    <message>
        <source>Couldn&apos;t open results</source>
        <translation>Ergebnisse konnten nicht geöffnet werden</translation>
    </message>
    <message>
        <source>%1 can&apos;t be shown: this version of Quorvel has no results window yet.</source>
        <translation>%1 kann nicht angezeigt werden: Diese Version von Quorvel hat noch kein Ergebnisfenster.</translation>
    </message>
    <message>
        <source>Open a file</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Data files (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;All files (*)</source>
        <translation>Datendateien (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Results folder</source>
        <translation>Ergebnisordner</translation>
    </message>
    <message>
        <source>New review</source>
        <translation>Neuer Abgleich</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Quit Quorvel (%1)</source>
        <translation>Quorvel beenden (%1)</translation>
    </message>
    <message>
        <source>Switch to light</source>
        <translation>Zur hellen Darstellung wechseln</translation>
    </message>
    <message>
        <source>Switch to dark</source>
        <translation>Zur dunklen Darstellung wechseln</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Files to open</source>
        <translation>Zu öffnende Dateien</translation>
    </message>
    <message>
        <source>Open a results folder</source>
        <translation>Einen Ergebnisordner öffnen</translation>
    </message>
    <message>
        <source>Render, save PNG, exit</source>
        <translation>Darstellen, als PNG speichern, beenden</translation>
    </message>
    <message>
        <source>Results tab index for --screenshot</source>
        <translation>Nummer des Ergebnis-Tabs für --screenshot</translation>
    </message>
    <message>
        <source>Type into the search box for --screenshot</source>
        <translation>Text für das Suchfeld bei --screenshot</translation>
    </message>
</context>
<context>
    <name>WelcomePage</name>
    <message>
        <source>New review</source>
        <translation>Neuer Abgleich</translation>
    </message>
    <message>
        <source>Compare a reference file with a file to check against it. Everything stays on this computer.</source>
        <translation>Vergleichen Sie eine Referenzdatei mit einer Datei, die dagegen geprüft wird. Alles bleibt auf diesem Computer.</translation>
    </message>
    <message>
        <source>FILES</source>
        <translation>DATEIEN</translation>
    </message>
    <message>
        <source>Reference file: none chosen yet</source>
        <translation>Referenzdatei: noch keine gewählt</translation>
    </message>
    <message>
        <source>File to check: none chosen yet</source>
        <translation>Zu prüfende Datei: noch keine gewählt</translation>
    </message>
    <message>
        <source>Or drop both files anywhere on this window</source>
        <translation>Oder beide Dateien irgendwo auf dieses Fenster ziehen</translation>
    </message>
    <message>
        <source>Reference file: %1</source>
        <translation>Referenzdatei: %1</translation>
    </message>
    <message>
        <source>File to check: %1</source>
        <translation>Zu prüfende Datei: %1</translation>
    </message>
</context>
</TS>
