<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Db</name>
    <message>
        <source>Database not open</source>
        <translation>Die Datenbank ist nicht geöffnet</translation>
    </message>
    <message>
        <source>query failed</source>
        <translation>Abfrage fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>GridView</name>
    <message>
        <source>Search all columns…</source>
        <translation>Alle Spalten durchsuchen…</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Data table</source>
        <translation>Datentabelle</translation>
    </message>
    <message>
        <source>&lt;b&gt;Couldn&apos;t show this data:&lt;/b&gt; %1</source>
        <translation>&lt;b&gt;Diese Daten konnten nicht angezeigt werden:&lt;/b&gt; %1</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 Zeile</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 Zeilen</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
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
    <message>
        <source>Couldn&apos;t start the built-in database. Quorvel will close.</source>
        <translation>Die eingebaute Datenbank konnte nicht gestartet werden. Quorvel wird beendet.</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 Zeile</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 Zeilen</translation>
    </message>
    <message>
        <source>1 column</source>
        <translation>1 Spalte</translation>
    </message>
    <message>
        <source>%1 columns</source>
        <translation>%1 Spalten</translation>
    </message>
    <message>
        <source>%1 · %2 · header on line %3</source>
        <translation>%1 · %2 · Kopfzeile in Zeile %3</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1 rows.&lt;/b&gt; Excel can only hold %2. It warns you when a file is too big, but if you save it anyway, &lt;b&gt;%3&lt;/b&gt; rows are gone. Quorvel shows them all.</source>
        <translation>&lt;b&gt;%1 Zeilen.&lt;/b&gt; Excel fasst nur %2. Es warnt Sie zwar, wenn eine Datei zu groß ist, aber wenn Sie trotzdem speichern, sind &lt;b&gt;%3&lt;/b&gt; Zeilen verloren. Quorvel zeigt sie alle.</translation>
    </message>
    <message>
        <source>Couldn&apos;t open file</source>
        <translation>Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Compare with another file</source>
        <translation>Mit einer anderen Datei vergleichen</translation>
    </message>
    <message>
        <source>Review this file against a second one</source>
        <translation>Diese Datei mit einer zweiten abgleichen</translation>
    </message>
    <message>
        <source>Quorvel keeps a cleaned copy of this file on your disk until you close it. It does not encrypt files, copies or results: if this computer could be lost or taken, turn on disk encryption.</source>
        <translation>Quorvel behält eine bereinigte Kopie dieser Datei auf Ihrer Festplatte, bis Sie Quorvel schließen. Dateien, Kopien und Ergebnisse werden nicht verschlüsselt: Wenn dieser Computer verloren gehen oder gestohlen werden könnte, schalten Sie die Festplattenverschlüsselung ein.</translation>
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
    <message>
        <source>The engine&apos;s reply wasn&apos;t understood. Is QUORVEL_CLI pointing at Quorvel?</source>
        <translation>Die Antwort der Engine wurde nicht verstanden. Zeigt QUORVEL_CLI auf Quorvel?</translation>
    </message>
    <message>
        <source>The engine&apos;s reply wasn&apos;t understood.</source>
        <translation>Die Antwort der Engine wurde nicht verstanden.</translation>
    </message>
    <message>
        <source>The engine failed.</source>
        <translation>Die Engine ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Reading %1…</source>
        <translation>%1 wird gelesen…</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>File not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>To work with a file this large, raise the limit in Settings → Limits.</source>
        <translation>Um mit einer so großen Datei zu arbeiten, erhöhen Sie die Grenze unter Einstellungen → Grenzen.</translation>
    </message>
    <message>
        <source>The engine reached the time limit (%1 minutes) and was stopped.</source>
        <translation>Die Engine hat die Zeitgrenze (%1 Minuten) erreicht und wurde angehalten.</translation>
    </message>
    <message>
        <source>The engine reached the memory limit (%1 MB) and was stopped.</source>
        <translation>Die Engine hat die Speichergrenze (%1 MB) erreicht und wurde angehalten.</translation>
    </message>
    <message>
        <source>The engine wrote more than %1 MB of output and was stopped.</source>
        <translation>Die Engine hat mehr als %1 MB ausgegeben und wurde angehalten.</translation>
    </message>
    <message>
        <source>The engine stopped unexpectedly, most likely at the memory limit (%1 MB).</source>
        <translation>Die Engine wurde unerwartet beendet, höchstwahrscheinlich an der Speichergrenze (%1 MB).</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The engine took longer than %1 s and was stopped.</source>
        <translation>Die Engine hat länger als %1 s gebraucht und wurde angehalten.</translation>
    </message>
    <message>
        <source>Couldn&apos;t start the Quorvel engine (%1). Reinstall the app, or set QUORVEL_CLI to the engine&apos;s path.</source>
        <translation>Die Quorvel-Engine konnte nicht gestartet werden (%1). Installieren Sie die App neu oder setzen Sie QUORVEL_CLI auf den Pfad der Engine.</translation>
    </message>
    <message>
        <source>Couldn&apos;t start the Quorvel engine (%1). Reinstall the app.</source>
        <translation>Die Quorvel-Engine konnte nicht gestartet werden (%1). Installieren Sie die App neu.</translation>
    </message>
    <message>
        <source>The engine failed (exit %1).</source>
        <translation>Die Engine ist fehlgeschlagen (Exitcode %1).</translation>
    </message>
    <message>
        <source>The memory limit must be between 64 MB and 4 TB.</source>
        <translation>Die Speichergrenze muss zwischen 64 MB und 4 TB liegen.</translation>
    </message>
    <message>
        <source>The time limit must be between a fraction of a minute and a week.</source>
        <translation>Die Zeitgrenze muss zwischen einem Bruchteil einer Minute und einer Woche liegen.</translation>
    </message>
    <message>
        <source>Page to show for --screenshot</source>
        <translation>Seite, die --screenshot zeigt</translation>
    </message>
    <message>
        <source>Couldn&apos;t use the cache folder %1.</source>
        <translation>Der Cache-Ordner %1 konnte nicht verwendet werden.</translation>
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
