<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ComparePanel</name>
    <message>
        <source>Previous row</source>
        <translation>Vorherige Zeile</translation>
    </message>
    <message>
        <source>Next row</source>
        <translation>Nächste Zeile</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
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
    <name>ResultsWindow</name>
    <message>
        <source>Folder not opened</source>
        <translation>Ordner nicht geöffnet</translation>
    </message>
    <message>
        <source>Report not opened</source>
        <translation>Bericht nicht geöffnet</translation>
    </message>
    <message>
        <source>This computer has no app set up to open folders from Quorvel.</source>
        <translation>Auf diesem Computer ist keine App eingerichtet, die Ordner aus Quorvel öffnet.</translation>
    </message>
    <message>
        <source>This computer has no app set up to open web pages from Quorvel. The report is a single file: open it in any browser, or save a copy to send it.</source>
        <translation>Auf diesem Computer ist keine App eingerichtet, die Webseiten aus Quorvel öffnet. Der Bericht ist eine einzelne Datei: Öffnen Sie ihn in einem beliebigen Browser oder speichern Sie eine Kopie, um sie zu versenden.</translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation>Pfad kopieren</translation>
    </message>
    <message>
        <source>Save a copy…</source>
        <translation>Kopie speichern…</translation>
    </message>
    <message>
        <source>Save a copy of the report</source>
        <translation>Kopie des Berichts speichern</translation>
    </message>
    <message>
        <source>Web page (*.html)</source>
        <translation>Webseite (*.html)</translation>
    </message>
    <message>
        <source>Report not saved</source>
        <translation>Bericht nicht gespeichert</translation>
    </message>
    <message>
        <source>Couldn&apos;t write %1.</source>
        <translation>%1 konnte nicht geschrieben werden.</translation>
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
        <source>No results summary in %1</source>
        <translation>Keine Ergebniszusammenfassung in %1</translation>
    </message>
    <message>
        <source>The results summary in %1 is too large to be one of Quorvel&apos;s.</source>
        <translation>Die Ergebniszusammenfassung in %1 ist zu groß, um von Quorvel zu stammen.</translation>
    </message>
    <message>
        <source>The results summary in %1 is damaged or incomplete.</source>
        <translation>Die Ergebniszusammenfassung in %1 ist beschädigt oder unvollständig.</translation>
    </message>
    <message>
        <source>Reviews</source>
        <translation>Abgleiche</translation>
    </message>
    <message>
        <source>%1 vs %2</source>
        <translation>%1 gegen %2</translation>
    </message>
    <message>
        <source>%1: %2  ·  %3: %4</source>
        <translation>%1: %2  ·  %3: %4</translation>
    </message>
    <message>
        <source>matched on %1 ↔ %2</source>
        <translation>abgeglichen über %1 ↔ %2</translation>
    </message>
    <message>
        <source>Open results folder</source>
        <translation>Ergebnisordner öffnen</translation>
    </message>
    <message>
        <source>Share report</source>
        <translation>Bericht teilen</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>Im Browser öffnen</translation>
    </message>
    <message>
        <source>Copy file</source>
        <translation>Datei kopieren</translation>
    </message>
    <message>
        <source>This review has no report (it was made by an older version).</source>
        <translation>Dieser Abgleich hat keinen Bericht (er wurde mit einer älteren Version erstellt).</translation>
    </message>
    <message>
        <source>Run again with new files…</source>
        <translation>Mit neuen Dateien wiederholen…</translation>
    </message>
    <message>
        <source>Review next period&apos;s files with the same settings</source>
        <translation>Die Dateien des nächsten Zeitraums mit denselben Einstellungen abgleichen</translation>
    </message>
    <message>
        <source>Things to know</source>
        <translation>Gut zu wissen</translation>
    </message>
    <message>
        <source>Matched but different</source>
        <translation>Zugeordnet, aber abweichend</translation>
    </message>
    <message>
        <source>Only in %1</source>
        <translation>Nur in %1</translation>
    </message>
    <message>
        <source>Matched</source>
        <translation>Zugeordnet</translation>
    </message>
    <message>
        <source>Paired by similar name, check each</source>
        <translation>Über ähnlichen Namen gepaart, jede prüfen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Row in file</source>
        <translation>Zeile in der Datei</translation>
    </message>
    <message>
        <source>Only in %1: no row in %2 has this ID.</source>
        <translation>Nur in %1: Keine Zeile in %2 hat diese ID.</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>%1 ↔ %2</source>
        <translation>%1 ↔ %2</translation>
    </message>
    <message>
        <source>Copy IDs</source>
        <translation>IDs kopieren</translation>
    </message>
    <message>
        <source>Export selection…</source>
        <translation>Auswahl exportieren…</translation>
    </message>
    <message>
        <source>Clear the selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Export the selected rows</source>
        <translation>Ausgewählte Zeilen exportieren</translation>
    </message>
    <message>
        <source>%1 rows are selected. Writing them may take a while. Continue?</source>
        <translation>%1 Zeilen sind ausgewählt. Das Schreiben kann eine Weile dauern. Fortfahren?</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>Export fehlgeschlagen</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Wird exportiert…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>What differs</source>
        <translation>Abweichung</translation>
    </message>
    <message>
        <source>What else differs</source>
        <translation>Weitere Abweichung</translation>
    </message>
    <message>
        <source>Match score</source>
        <translation>Übereinstimmung</translation>
    </message>
    <message>
        <source>Matched by</source>
        <translation>Zugeordnet über</translation>
    </message>
    <message>
        <source>Row</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Rows combined</source>
        <translation>Zusammengefasste Zeilen</translation>
    </message>
    <message>
        <source>Difference (%1)</source>
        <translation>Differenz (%1)</translation>
    </message>
    <message>
        <source>Days apart (%1)</source>
        <translation>Tage Abstand (%1)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Nothing here — every row found in both files has the same values.</source>
        <translation>Nichts hier – jede Zeile, die in beiden Dateien steht, hat dieselben Werte.</translation>
    </message>
    <message>
        <source>Nothing here — every row in %1 was found in %2.</source>
        <translation>Nichts hier – jede Zeile in %1 wurde in %2 gefunden.</translation>
    </message>
    <message>
        <source>No rows matched. Check that the key columns are the right ones.</source>
        <translation>Keine Zeilen zugeordnet. Prüfen Sie, ob die Schlüsselspalten die richtigen sind.</translation>
    </message>
    <message>
        <source>Nothing here — no rows were paired by similar name.</source>
        <translation>Nichts hier – keine Zeilen wurden über ähnliche Namen gepaart.</translation>
    </message>
    <message>
        <source>This row was saved as an Excel file, which Quorvel can&apos;t show here. Open %1.xlsx from the results folder, or run again from Quorvel to see it in the app.</source>
        <translation>Diese Zeile wurde als Excel-Datei gespeichert, die Quorvel hier nicht anzeigen kann. Öffnen Sie %1.xlsx im Ergebnisordner oder wiederholen Sie den Abgleich in Quorvel, um sie in der App zu sehen.</translation>
    </message>
    <message>
        <source>These %1 rows were saved as an Excel file, which Quorvel can&apos;t show here. Open %2.xlsx from the results folder, or run again from Quorvel to see them in the app.</source>
        <translation>Diese %1 Zeilen wurden als Excel-Datei gespeichert, die Quorvel hier nicht anzeigen kann. Öffnen Sie %2.xlsx im Ergebnisordner oder wiederholen Sie den Abgleich in Quorvel, um sie in der App zu sehen.</translation>
    </message>
    <message>
        <source>The file with this row is missing from the results folder (%1).</source>
        <translation>Die Datei mit dieser Zeile fehlt im Ergebnisordner (%1).</translation>
    </message>
    <message>
        <source>The file with these %1 rows is missing from the results folder (%2).</source>
        <translation>Die Datei mit diesen %1 Zeilen fehlt im Ergebnisordner (%2).</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>%1 ausgewählt</translation>
    </message>
</context>
<context>
    <name>ReviewPanel</name>
    <message>
        <source>%1 total</source>
        <translation>%1 gesamt</translation>
    </message>
    <message>
        <source>Gap to explain</source>
        <translation>Zu erklärende Lücke</translation>
    </message>
    <message>
        <source>Why the totals differ</source>
        <translation>Warum die Summen abweichen</translation>
    </message>
    <message>
        <source>%1 vs %2</source>
        <translation>%1 gegen %2</translation>
    </message>
    <message>
        <source>Gap</source>
        <translation>Lücke</translation>
    </message>
    <message>
        <source>from differences on matched rows</source>
        <translation>aus Abweichungen bei zugeordneten Zeilen</translation>
    </message>
    <message>
        <source>from rows only in %1</source>
        <translation>aus Zeilen nur in %1</translation>
    </message>
    <message>
        <source>Shows these rows below</source>
        <translation>Zeigt diese Zeilen unten</translation>
    </message>
    <message>
        <source>Show these rows</source>
        <translation>Diese Zeilen zeigen</translation>
    </message>
    <message>
        <source>1 row is in both files and agrees.</source>
        <translation>1 Zeile steht in beiden Dateien und stimmt überein.</translation>
    </message>
    <message>
        <source>%1 rows are in both files and agree.</source>
        <translation>%1 Zeilen stehen in beiden Dateien und stimmen überein.</translation>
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
