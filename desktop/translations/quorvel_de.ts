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
    <name>CurrencyBlock</name>
    <message>
        <source>first file</source>
        <translation>erste Datei</translation>
    </message>
    <message>
        <source>second file</source>
        <translation>zweite Datei</translation>
    </message>
    <message>
        <source>Convert amounts, %1</source>
        <translation>Beträge umrechnen, %1</translation>
    </message>
    <message>
        <source>Don&apos;t convert</source>
        <translation>Nicht umrechnen</translation>
    </message>
    <message>
        <source>Fixed rate</source>
        <translation>Fester Kurs</translation>
    </message>
    <message>
        <source>Rates file (by date)</source>
        <translation>Kursdatei (nach Datum)</translation>
    </message>
    <message>
        <source>Currency to convert from, %1</source>
        <translation>Ausgangswährung, %1</translation>
    </message>
    <message>
        <source>Currency to convert to, %1</source>
        <translation>Zielwährung, %1</translation>
    </message>
    <message>
        <source>at rate</source>
        <translation>zum Kurs</translation>
    </message>
    <message>
        <source>Exchange rate, %1</source>
        <translation>Wechselkurs, %1</translation>
    </message>
    <message>
        <source>How many units of the target currency one unit of the source currency is worth</source>
        <translation>Wie viele Einheiten der Zielwährung eine Einheit der Ausgangswährung wert ist</translation>
    </message>
    <message>
        <source>from</source>
        <translation>von</translation>
    </message>
    <message>
        <source>to</source>
        <translation>in</translation>
    </message>
    <message>
        <source>CSV with columns date, from, to, rate</source>
        <translation>CSV mit den Spalten date, from, to, rate</translation>
    </message>
    <message>
        <source>Rates file, %1</source>
        <translation>Kursdatei, %1</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>Currency column, %1</source>
        <translation>Währungsspalte, %1</translation>
    </message>
    <message>
        <source>Only if each row names its own currency (for example EUR or USD). Rows already in the target currency stay as they are.</source>
        <translation>Nur wenn jede Zeile ihre eigene Währung nennt (zum Beispiel EUR oder USD). Zeilen, die schon in der Zielwährung sind, bleiben unverändert.</translation>
    </message>
    <message>
        <source>Rate date column, %1</source>
        <translation>Spalte für das Kursdatum, %1</translation>
    </message>
    <message>
        <source>The date that picks the rate. Leave empty to use the date you compare.</source>
        <translation>Das Datum, nach dem der Kurs gewählt wird. Leer lassen, um das verglichene Datum zu nehmen.</translation>
    </message>
    <message>
        <source>Currency column</source>
        <translation>Währungsspalte</translation>
    </message>
    <message>
        <source>Rate date column</source>
        <translation>Kursdatum-Spalte</translation>
    </message>
    <message>
        <source>Rates file</source>
        <translation>Kursdatei</translation>
    </message>
    <message>
        <source>Rates files (*.csv *.tsv *.txt *.xlsx *.parquet);;All files (*)</source>
        <translation>Kursdateien (*.csv *.tsv *.txt *.xlsx *.parquet);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>enter the 3-letter currencies for the %1 file</source>
        <translation>die Währungen (3 Buchstaben) der %1 Datei eingeben</translation>
    </message>
    <message>
        <source>enter a rate above zero for the %1 file</source>
        <translation>einen Kurs über null bei der %1 Datei eingeben</translation>
    </message>
    <message>
        <source>enter the 3-letter target currency for the %1 file</source>
        <translation>die Zielwährung (3 Buchstaben) der %1 Datei eingeben</translation>
    </message>
    <message>
        <source>choose the rates file for the %1 file</source>
        <translation>die Kursdatei zur %1 Datei auswählen</translation>
    </message>
    <message>
        <source>enter the currency of the %1 file, or pick its currency column</source>
        <translation>die Währung der %1 Datei eingeben oder ihre Währungsspalte wählen</translation>
    </message>
    <message>
        <source>pick the date that sets the rate for the %1 file</source>
        <translation>das Datum wählen, das den Kurs der %1 Datei bestimmt</translation>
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
    <name>FormGrid</name>
    <message>
        <source>%1, first file</source>
        <translation>%1, erste Datei</translation>
    </message>
    <message>
        <source>%1, second file</source>
        <translation>%1, zweite Datei</translation>
    </message>
    <message>
        <source>lines up with</source>
        <translation>entspricht</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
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
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Reviews</source>
        <translation>Abgleiche</translation>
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
    <name>MatchCard</name>
    <message>
        <source>exactly the same text</source>
        <translation>genau gleicher Text</translation>
    </message>
    <message>
        <source>only the digits</source>
        <translation>nur die Ziffern</translation>
    </message>
    <message>
        <source>ignoring punctuation and leading zeros</source>
        <translation>ohne Satzzeichen und führende Nullen</translation>
    </message>
    <message>
        <source>ignoring case, spaces and punctuation</source>
        <translation>ohne Groß-/Kleinschreibung, Leerzeichen und Satzzeichen</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Ändern…</translation>
    </message>
    <message>
        <source>Pick the columns yourself</source>
        <translation>Spalten selbst wählen</translation>
    </message>
    <message>
        <source>&lt;b&gt;Rows are matched on %1 ↔ %2&lt;/b&gt; (%3) · %4% of IDs pair up (a pair written differently underneath is listed as different)</source>
        <translation>&lt;b&gt;Zeilen werden über %1 ↔ %2 zugeordnet&lt;/b&gt; (%3) · %4&#xa0;% der IDs finden ein Gegenstück (ein Paar, das im Original anders geschrieben ist, wird als abweichend gelistet)</translation>
    </message>
    <message>
        <source>Amounts %1 ↔ %2 agree on %3% of the paired rows</source>
        <translation>Beträge %1 ↔ %2 stimmen bei %3&#xa0;% der zugeordneten Zeilen überein</translation>
    </message>
    <message>
        <source>Dates %1 ↔ %2 on the same day</source>
        <translation>Daten %1 ↔ %2 am selben Tag</translation>
    </message>
    <message>
        <source>Dates %1 ↔ %2 up to 1 day apart</source>
        <translation>Daten %1 ↔ %2 bis zu 1 Tag auseinander</translation>
    </message>
    <message>
        <source>Dates %1 ↔ %2 up to %3 days apart</source>
        <translation>Daten %1 ↔ %2 bis zu %3 Tage auseinander</translation>
    </message>
    <message>
        <source>Rows with the same ID in the second file are added up first</source>
        <translation>Zeilen mit derselben ID in der zweiten Datei werden zuerst addiert</translation>
    </message>
    <message>
        <source>Rows with the same ID in the first file are added up first</source>
        <translation>Zeilen mit derselben ID in der ersten Datei werden zuerst addiert</translation>
    </message>
    <message>
        <source>&lt;b&gt;Not sure these are the right ID columns.&lt;/b&gt; Check them below before you run.</source>
        <translation>&lt;b&gt;Unsicher, ob das die richtigen ID-Spalten sind.&lt;/b&gt; Prüfen Sie sie unten, bevor Sie starten.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Not sure which columns hold the amounts.&lt;/b&gt; Check them below before you run.</source>
        <translation>&lt;b&gt;Unsicher, welche Spalten die Beträge enthalten.&lt;/b&gt; Prüfen Sie sie unten, bevor Sie starten.</translation>
    </message>
</context>
<context>
    <name>MorePanel</name>
    <message>
        <source>first file</source>
        <translation>der ersten Datei</translation>
    </message>
    <message>
        <source>second file</source>
        <translation>der zweiten Datei</translation>
    </message>
    <message>
        <source>Add up repeated IDs in</source>
        <translation>Wiederholte IDs addieren in</translation>
    </message>
    <message>
        <source>Add up repeated IDs in the first file</source>
        <translation>Wiederholte IDs in der ersten Datei addieren</translation>
    </message>
    <message>
        <source>Add up repeated IDs in the second file</source>
        <translation>Wiederholte IDs in der zweiten Datei addieren</translation>
    </message>
    <message>
        <source>Also pair leftovers by similar names (amounts must agree)</source>
        <translation>Übrige Zeilen auch über ähnliche Namen zuordnen (Beträge müssen übereinstimmen)</translation>
    </message>
    <message>
        <source>Choose a column</source>
        <translation>Spalte wählen</translation>
    </message>
    <message>
        <source>Names</source>
        <translation>Namen</translation>
    </message>
    <message>
        <source>% similar</source>
        <translation>&#xa0;% ähnlich</translation>
    </message>
    <message>
        <source>At least</source>
        <translation>Mindestens</translation>
    </message>
    <message>
        <source>Detect automatically</source>
        <translation>Automatisch erkennen</translation>
    </message>
    <message>
        <source>Day first (31/12/2024)</source>
        <translation>Tag zuerst (31/12/2024)</translation>
    </message>
    <message>
        <source>Month first (12/31/2024)</source>
        <translation>Monat zuerst (12/31/2024)</translation>
    </message>
    <message>
        <source>Dot decimals (1,234.50)</source>
        <translation>Dezimalpunkt (1,234.50)</translation>
    </message>
    <message>
        <source>Comma decimals (1.234,50)</source>
        <translation>Dezimalkomma (1.234,50)</translation>
    </message>
    <message>
        <source>Dates are written</source>
        <translation>Datumsformat</translation>
    </message>
    <message>
        <source>Amounts are written</source>
        <translation>Betragsformat</translation>
    </message>
    <message>
        <source>Convert amounts</source>
        <translation>Beträge umrechnen</translation>
    </message>
    <message>
        <source>Use this when the two files are in different currencies. Only convert one file if the other is already in the currency you convert to. Amounts are rounded to the currency&apos;s decimals before they are compared, and the allowed difference applies after converting.</source>
        <translation>Nutzen Sie dies, wenn die beiden Dateien in verschiedenen Währungen sind. Rechnen Sie nur eine Datei um, wenn die andere schon in der Zielwährung ist. Beträge werden vor dem Vergleich auf die Nachkommastellen der Währung gerundet, und die erlaubte Abweichung gilt nach der Umrechnung.</translation>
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
        <source>Reading %1 and %2…</source>
        <translation>%1 und %2 werden gelesen…</translation>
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
        <source>State of the review form for --screenshot</source>
        <translation>Zustand des Abgleichsformulars für --screenshot</translation>
    </message>
    <message>
        <source>Couldn&apos;t use the cache folder %1.</source>
        <translation>Der Cache-Ordner %1 konnte nicht verwendet werden.</translation>
    </message>
    <message>
        <source>Today %1</source>
        <translation>Heute %1</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>%1 days ago</source>
        <translation>vor %1 Tagen</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Earlier</source>
        <translation>Früher</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>%1 vs %2</source>
        <translation>%1 vs. %2</translation>
    </message>
    <message>
        <source>%1 matched · %2 different · %3 only in %4 · %5 only in %6</source>
        <translation>%1 übereinstimmend · %2 abweichend · %3 nur in %4 · %5 nur in %6</translation>
    </message>
    <message>
        <source> · %1 paired by similar name</source>
        <translation> · %1 über ähnlichen Namen zugeordnet</translation>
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
        <source>1 row</source>
        <translation>1 Zeile</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 Zeilen</translation>
    </message>
    <message>
        <source>Couldn&apos;t delete %1</source>
        <translation>%1 konnte nicht gelöscht werden</translation>
    </message>
    <message>
        <source>Not deleted: %1 is a link to another folder; delete it yourself if you want it gone.</source>
        <translation>Nicht gelöscht: %1 ist ein Verweis auf einen anderen Ordner; löschen Sie ihn selbst, wenn er weg soll.</translation>
    </message>
    <message>
        <source>Not deleted: %1 (%2)</source>
        <translation>Nicht gelöscht: %1 (%2)</translation>
    </message>
    <message>
        <source>Deleting Quorvel data…</source>
        <translation>Quorvel-Daten werden gelöscht…</translation>
    </message>
    <message>
        <source>the stored Limits could not be removed; delete it yourself or reset them in Settings → Limits</source>
        <translation>die gespeicherten Grenzen konnten nicht entfernt werden; löschen Sie die Datei selbst oder setzen Sie sie unter Einstellungen → Grenzen zurück</translation>
    </message>
    <message>
        <source>Removed: %1.</source>
        <translation>Entfernt: %1.</translation>
    </message>
    <message numerus="yes">
        <source>Cleaned copies of files deleted: %n.</source>
        <translation>
            <numerusform>Gelöschte bereinigte Dateikopien: %n.</numerusform>
            <numerusform>Gelöschte bereinigte Dateikopien: %n.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Leftover working files deleted: %n.</source>
        <translation>
            <numerusform>Gelöschte übrig gebliebene Arbeitsdateien: %n.</numerusform>
            <numerusform>Gelöschte übrig gebliebene Arbeitsdateien: %n.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cleaned copy is kept because a file open now reads it: close the file and delete again to remove it.</source>
        <translation>
            <numerusform>%n bereinigte Kopie bleibt erhalten, weil eine gerade geöffnete Datei sie liest: Schließen Sie die Datei und löschen Sie erneut, um sie zu entfernen.</numerusform>
            <numerusform>%n bereinigte Kopien bleiben erhalten, weil gerade geöffnete Dateien sie lesen: Schließen Sie die Dateien und löschen Sie erneut, um sie zu entfernen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Your own files and the results folders were not touched.</source>
        <translation>Ihre eigenen Dateien und die Ergebnisordner wurden nicht angerührt.</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more not deleted.</source>
        <translation>
            <numerusform>… und %n weiterer nicht gelöscht.</numerusform>
            <numerusform>… und %n weitere nicht gelöscht.</numerusform>
        </translation>
    </message>
    <message>
        <source>Not everything could be deleted: %1</source>
        <translation>Nicht alles konnte gelöscht werden: %1</translation>
    </message>
    <message>
        <source>Recipe %1 of %2 finished: %3</source>
        <translation>Vorlage %1 von %2 fertig: %3</translation>
    </message>
    <message>
        <source>Running every saved recipe…</source>
        <translation>Alle gespeicherten Vorlagen werden ausgeführt…</translation>
    </message>
    <message>
        <source>Choose a folder.</source>
        <translation>Wählen Sie einen Ordner.</translation>
    </message>
    <message>
        <source>The folder&apos;s path is too long.</source>
        <translation>Der Pfad des Ordners ist zu lang.</translation>
    </message>
    <message>
        <source>The folder&apos;s name has characters a folder name can&apos;t have.</source>
        <translation>Der Name des Ordners enthält Zeichen, die ein Ordnername nicht haben kann.</translation>
    </message>
    <message>
        <source>Choose the folder with the folder picker: its path must be complete.</source>
        <translation>Wählen Sie den Ordner mit der Ordnerauswahl: Sein Pfad muss vollständig sein.</translation>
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
        <source>No reviews yet. Start one from New review.</source>
        <translation>Noch keine Abgleiche. Beginnen Sie einen unter Neuer Abgleich.</translation>
    </message>
    <message>
        <source>Restart Quorvel</source>
        <translation>Quorvel neu starten</translation>
    </message>
    <message>
        <source>Quorvel couldn&apos;t start itself again. Close it and open it again to use the new language.</source>
        <translation>Quorvel konnte sich nicht selbst neu starten. Schließen Sie es und öffnen Sie es erneut, um die neue Sprache zu verwenden.</translation>
    </message>
</context>
<context>
    <name>RecipesPage</name>
    <message>
        <source>Review next period&apos;s files with the “%1” settings</source>
        <translation>Die Dateien des nächsten Zeitraums mit den Einstellungen „%1“ abgleichen</translation>
    </message>
    <message>
        <source>%1 ↔ %2</source>
        <translation>%1 ↔ %2</translation>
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
        <source>Run all recipes…</source>
        <translation>Alle Vorlagen ausführen…</translation>
    </message>
    <message>
        <source>Runs every saved recipe in one go, each on its own folder of files.</source>
        <translation>Führt alle gespeicherten Vorlagen in einem Durchgang aus, jede mit ihrem eigenen Ordner voller Dateien.</translation>
    </message>
    <message>
        <source>No recipes yet. Give a review a name under “Save as a recipe” when you set it up.</source>
        <translation>Noch keine Vorlagen. Geben Sie einem Abgleich beim Einrichten unter „Als Vorlage speichern“ einen Namen.</translation>
    </message>
    <message>
        <source>Saved recipes couldn&apos;t be loaded (the Quorvel engine wasn&apos;t found).</source>
        <translation>Die gespeicherten Vorlagen konnten nicht geladen werden (die Quorvel-Engine wurde nicht gefunden).</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>Wird geladen…</translation>
    </message>
</context>
<context>
    <name>ReconcileDialog</name>
    <message>
        <source>first</source>
        <comment>ordinal of a file</comment>
        <translation>ersten</translation>
    </message>
    <message>
        <source>second</source>
        <comment>ordinal of a file</comment>
        <translation>zweiten</translation>
    </message>
    <message>
        <source>Reconcile two files</source>
        <translation>Zwei Dateien abgleichen</translation>
    </message>
    <message>
        <source>Saved recipe</source>
        <translation>Gespeicherte Vorlage</translation>
    </message>
    <message>
        <source>— set up below —</source>
        <translation>— unten einrichten —</translation>
    </message>
    <message>
        <source>Save as a recipe</source>
        <translation>Als Vorlage speichern</translation>
    </message>
    <message>
        <source>e.g. Marketplace vs bank — re-run next month in one click</source>
        <translation>z. B. Marktplatz vs. Bank — nächsten Monat mit einem Klick erneut ausführen</translation>
    </message>
    <message>
        <source>Reconcile</source>
        <translation>Abgleichen</translation>
    </message>
    <message>
        <source>FIRST FILE · THE REFERENCE</source>
        <translation>ERSTE DATEI · DIE REFERENZ</translation>
    </message>
    <message>
        <source>SECOND FILE · CHECKED AGAINST IT</source>
        <translation>ZWEITE DATEI · WIRD DAGEGEN GEPRÜFT</translation>
    </message>
    <message>
        <source>No file chosen</source>
        <translation>Keine Datei gewählt</translation>
    </message>
    <message>
        <source>e.g. marketplace payouts</source>
        <translation>z. B. Auszahlungen des Marktplatzes</translation>
    </message>
    <message>
        <source>e.g. bank export</source>
        <translation>z. B. Bankexport</translation>
    </message>
    <message>
        <source>The file you trust as the reference, e.g. payouts</source>
        <translation>Die Datei, der Sie als Referenz vertrauen, z. B. Auszahlungen</translation>
    </message>
    <message>
        <source>The file to check against it, e.g. the bank export</source>
        <translation>Die Datei, die dagegen geprüft wird, z. B. der Bankexport</translation>
    </message>
    <message>
        <source>Path of the first file</source>
        <translation>Pfad der ersten Datei</translation>
    </message>
    <message>
        <source>Path of the second file</source>
        <translation>Pfad der zweiten Datei</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Short name used in results, e.g. Marketplace or Bank</source>
        <translation>Kurzer Name in den Ergebnissen, z. B. Marktplatz oder Bank</translation>
    </message>
    <message>
        <source>Name of the first file</source>
        <translation>Name der ersten Datei</translation>
    </message>
    <message>
        <source>Name of the second file</source>
        <translation>Name der zweiten Datei</translation>
    </message>
    <message>
        <source>Name in results</source>
        <translation>Name in den Ergebnissen</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>HOW THE FILES LINE UP</source>
        <translation>WIE DIE DATEIEN ZUSAMMENPASSEN</translation>
    </message>
    <message>
        <source>Choose a column</source>
        <translation>Spalte wählen</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>Optional</translation>
    </message>
    <message>
        <source>Rows are the same when</source>
        <translation>Zeilen gehören zusammen bei</translation>
    </message>
    <message>
        <source>ignoring case, spaces &amp; punctuation</source>
        <translation>ohne Groß-/Kleinschreibung, Leerzeichen &amp; Satzzeichen</translation>
    </message>
    <message>
        <source>…and leading zeros (ORD-0042 = ord 42)</source>
        <translation>…und ohne führende Nullen (ORD-0042 = ord 42)</translation>
    </message>
    <message>
        <source>only the digits match</source>
        <translation>nur die Ziffern zählen</translation>
    </message>
    <message>
        <source>exactly the same text</source>
        <translation>genau gleicher Text</translation>
    </message>
    <message>
        <source>IDs are equal</source>
        <translation>IDs sind gleich</translation>
    </message>
    <message>
        <source>Compare amounts</source>
        <translation>Beträge vergleichen</translation>
    </message>
    <message>
        <source>Allowed difference</source>
        <translation>Erlaubte Abweichung</translation>
    </message>
    <message>
        <source>as a percentage</source>
        <translation>in Prozent</translation>
    </message>
    <message>
        <source>Compare dates</source>
        <translation>Daten vergleichen</translation>
    </message>
    <message>
        <source>same day</source>
        <translation>am selben Tag</translation>
    </message>
    <message>
        <source> days apart</source>
        <translation> Tage Abstand</translation>
    </message>
    <message>
        <source>e.g. 3 lets a bank booking land up to 3 days after the order date</source>
        <translation>z. B. erlaubt 3 eine Bankbuchung bis zu 3 Tage nach dem Bestelldatum</translation>
    </message>
    <message>
        <source>Allowed date gap</source>
        <translation>Erlaubter Datumsabstand</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>Weitere Optionen</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Abgleichen</translation>
    </message>
    <message>
        <source>First file</source>
        <translation>Erste Datei</translation>
    </message>
    <message>
        <source>Second file</source>
        <translation>Zweite Datei</translation>
    </message>
    <message>
        <source>Data files (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;All files (*)</source>
        <translation>Datendateien (*.csv *.tsv *.txt *.parquet *.xlsx *.xlsm *.xls *.pdf);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>%1 · %2 · header on line %3</source>
        <translation>%1 · %2 · Kopfzeile in Zeile %3</translation>
    </message>
    <message>
        <source>Working out how the two files line up…</source>
        <translation>Ermittle, wie die beiden Dateien zusammenpassen…</translation>
    </message>
    <message>
        <source>%1% paired</source>
        <translation>%1&#xa0;% zugeordnet</translation>
    </message>
    <message>
        <source>%1% agree</source>
        <translation>%1&#xa0;% stimmen</translation>
    </message>
    <message>
        <source>e.g.  %1   ↔   %2</source>
        <translation>z. B.  %1   ↔   %2</translation>
    </message>
    <message>
        <source>choose the first file</source>
        <translation>die erste Datei auswählen</translation>
    </message>
    <message>
        <source>choose the second file</source>
        <translation>die zweite Datei auswählen</translation>
    </message>
    <message>
        <source>pick the columns that identify a row</source>
        <translation>die Spalten wählen, die eine Zeile kennzeichnen</translation>
    </message>
    <message>
        <source>give the two files different names</source>
        <translation>den beiden Dateien verschiedene Namen geben</translation>
    </message>
    <message>
        <source>pick the date column in both files, or neither</source>
        <translation>die Datumsspalte in beiden Dateien wählen oder in keiner</translation>
    </message>
    <message>
        <source>use a date column for the dates, not the amount column</source>
        <translation>für die Daten eine Datumsspalte nehmen, nicht die Betragsspalte</translation>
    </message>
    <message>
        <source>To continue: %1.</source>
        <translation>Zum Fortfahren: %1.</translation>
    </message>
    <message>
        <source>Results open as soon as it&apos;s done. Your files stay on this computer.</source>
        <translation>Die Ergebnisse öffnen sich, sobald es fertig ist. Ihre Dateien bleiben auf diesem Computer.</translation>
    </message>
    <message>
        <source>Uses the settings saved in “%1”.</source>
        <translation>Verwendet die in „%1“ gespeicherten Einstellungen.</translation>
    </message>
    <message>
        <source>Can&apos;t write to %1. Check that the folder exists and isn&apos;t read-only or full.</source>
        <translation>In %1 kann nicht geschrieben werden. Prüfen Sie, ob der Ordner existiert und nicht schreibgeschützt oder voll ist.</translation>
    </message>
    <message>
        <source>Reconciling…</source>
        <translation>Abgleich läuft…</translation>
    </message>
    <message>
        <source>The engine failed (exit %1).</source>
        <translation>Die Engine ist fehlgeschlagen (Exitcode %1).</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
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
    <name>RunAllDialog</name>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Übersprungen</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 matched · %2 different · %3 only in the first file · %4 only in the second</source>
        <translation>%1 übereinstimmend · %2 abweichend · %3 nur in der ersten Datei · %4 nur in der zweiten</translation>
    </message>
    <message>
        <source>gap %1</source>
        <translation>Differenz %1</translation>
    </message>
    <message>
        <source>Run all recipes</source>
        <translation>Alle Vorlagen ausführen</translation>
    </message>
    <message>
        <source>Quorvel runs every saved recipe on one folder. Inside it, put a folder for each recipe, named like the recipe&apos;s file (for example stripe-vs-bank), holding the two files left.csv and right.csv (any supported kind of file). A recipe without a folder is skipped. Each recipe&apos;s results go in a folder of their own.</source>
        <translation>Quorvel führt jede gespeicherte Vorlage auf einem Ordner aus. Legen Sie darin für jede Vorlage einen Ordner an, benannt wie die Datei der Vorlage (zum Beispiel stripe-vs-bank), mit den beiden Dateien left.csv und right.csv (jede unterstützte Dateiart). Eine Vorlage ohne Ordner wird übersprungen. Die Ergebnisse jeder Vorlage kommen in einen eigenen Ordner.</translation>
    </message>
    <message>
        <source>The folder with a folder of files for each recipe</source>
        <translation>Der Ordner mit einem Dateiordner für jede Vorlage</translation>
    </message>
    <message>
        <source>Folder with the files</source>
        <translation>Ordner mit den Dateien</translation>
    </message>
    <message>
        <source>Choose folder…</source>
        <translation>Ordner wählen…</translation>
    </message>
    <message>
        <source>Run all</source>
        <translation>Alle ausführen</translation>
    </message>
    <message>
        <source>Open results folder</source>
        <translation>Ergebnisordner öffnen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>%1 done, %2 failed, %3 skipped.</source>
        <translation>%1 fertig, %2 fehlgeschlagen, %3 übersprungen.</translation>
    </message>
    <message>
        <source>Stopped. The recipes listed below finished before it was stopped.</source>
        <translation>Angehalten. Die unten aufgeführten Vorlagen wurden vorher fertig.</translation>
    </message>
    <message>
        <source>The engine failed.</source>
        <translation>Die Engine ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>Open review</source>
        <translation>Abgleich öffnen</translation>
    </message>
    <message>
        <source>Open the review of %1</source>
        <translation>Den Abgleich von %1 öffnen</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>ABOUT</source>
        <translation>ÜBER QUORVEL</translation>
    </message>
    <message>
        <source>Quorvel %1. Everything runs on this computer; files are never uploaded.</source>
        <translation>Quorvel %1. Alles läuft auf diesem Computer; Dateien werden nie hochgeladen.</translation>
    </message>
    <message>
        <source>APPEARANCE</source>
        <translation>DARSTELLUNG</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Same as this computer</source>
        <translation>Wie auf diesem Computer</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>SPRACHE</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>Jetzt neu starten</translation>
    </message>
    <message>
        <source>A new language is used the next time Quorvel starts.</source>
        <translation>Eine neue Sprache gilt ab dem nächsten Start von Quorvel.</translation>
    </message>
    <message>
        <source>SHARED LIBRARY</source>
        <translation>GEMEINSAME BIBLIOTHEK</translation>
    </message>
    <message>
        <source>One folder of recipes for a whole team, on a network share or a shared drive: Quorvel reads and saves every recipe there.</source>
        <translation>Ein Ordner mit Vorlagen für ein ganzes Team, auf einer Netzwerkfreigabe oder einem gemeinsamen Laufwerk: Quorvel liest und speichert dort jede Vorlage.</translation>
    </message>
    <message>
        <source>Choose folder…</source>
        <translation>Ordner wählen…</translation>
    </message>
    <message>
        <source>Stop using it</source>
        <translation>Nicht mehr verwenden</translation>
    </message>
    <message>
        <source>Shared library folder</source>
        <translation>Ordner der gemeinsamen Bibliothek</translation>
    </message>
    <message>
        <source>Shared library</source>
        <translation>Gemeinsame Bibliothek</translation>
    </message>
    <message>
        <source>No folder: recipes are kept on this computer.</source>
        <translation>Kein Ordner: Vorlagen werden auf diesem Computer aufbewahrt.</translation>
    </message>
    <message>
        <source>Recipes are kept in %1</source>
        <translation>Vorlagen werden in %1 aufbewahrt</translation>
    </message>
    <message>
        <source>The folder can&apos;t be reached now: check that the shared drive is connected.</source>
        <translation>Der Ordner ist gerade nicht erreichbar: Prüfen Sie, ob das gemeinsame Laufwerk verbunden ist.</translation>
    </message>
    <message>
        <source>RESULTS</source>
        <translation>ERGEBNISSE</translation>
    </message>
    <message>
        <source>Reviews are saved in %1</source>
        <translation>Abgleiche werden in %1 gespeichert</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Open previous results…</source>
        <translation>Frühere Ergebnisse öffnen…</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>Cache leeren</translation>
    </message>
    <message numerus="yes">
        <source>Deleted: %n. Files opened since Quorvel started are kept until it closes.</source>
        <translation>
            <numerusform>Gelöscht: %n. Dateien, die seit dem Start von Quorvel geöffnet wurden, bleiben bis zum Schließen erhalten.</numerusform>
            <numerusform>Gelöscht: %n. Dateien, die seit dem Start von Quorvel geöffnet wurden, bleiben bis zum Schließen erhalten.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Opening a file keeps a cleaned copy on this computer while Quorvel is open, and deletes it when the last open Quorvel closes. Clear cache keeps the copies of files open now. Copies kept now: %n (%1). Quorvel does not encrypt your files, the copies it makes while you work, or the results it writes. If this computer could be lost or taken, turn on your system&apos;s disk encryption (BitLocker, FileVault, LUKS).</source>
        <translation>
            <numerusform>Beim Öffnen einer Datei bleibt eine bereinigte Kopie auf diesem Computer, solange Quorvel geöffnet ist; sie wird gelöscht, wenn das letzte geöffnete Quorvel geschlossen wird. Cache leeren behält die Kopien gerade geöffneter Dateien. Jetzt aufbewahrte Kopien: %n (%1). Quorvel verschlüsselt weder Ihre Dateien noch die Kopien, die beim Arbeiten entstehen, noch die Ergebnisse, die es schreibt. Wenn dieser Computer verloren gehen oder gestohlen werden könnte, schalten Sie die Festplattenverschlüsselung Ihres Systems ein (BitLocker, FileVault, LUKS).</numerusform>
            <numerusform>Beim Öffnen einer Datei bleibt eine bereinigte Kopie auf diesem Computer, solange Quorvel geöffnet ist; sie wird gelöscht, wenn das letzte geöffnete Quorvel geschlossen wird. Cache leeren behält die Kopien gerade geöffneter Dateien. Jetzt aufbewahrte Kopien: %n (%1). Quorvel verschlüsselt weder Ihre Dateien noch die Kopien, die beim Arbeiten entstehen, noch die Ergebnisse, die es schreibt. Wenn dieser Computer verloren gehen oder gestohlen werden könnte, schalten Sie die Festplattenverschlüsselung Ihres Systems ein (BitLocker, FileVault, LUKS).</numerusform>
        </translation>
    </message>
    <message>
        <source>LIMITS</source>
        <translation>GRENZEN</translation>
    </message>
    <message>
        <source>A file that needs more memory or more time than this is stopped with a message, so a damaged or hostile file can&apos;t take over the computer. Raise a limit if you work with very large files.</source>
        <translation>Eine Datei, die mehr Speicher oder mehr Zeit braucht, wird mit einer Meldung angehalten, damit eine beschädigte oder bösartige Datei den Computer nicht in Beschlag nehmen kann. Erhöhen Sie eine Grenze, wenn Sie mit sehr großen Dateien arbeiten.</translation>
    </message>
    <message>
        <source> MB</source>
        <translation> MB</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>Memory limit</source>
        <translation>Speichergrenze</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Zeitgrenze</translation>
    </message>
    <message>
        <source>Default: %1 MB (half of this computer&apos;s memory, at least 4 GB) and %2 minutes.</source>
        <translation>Standard: %1 MB (die Hälfte des Speichers dieses Computers, mindestens 4 GB) und %2 Minuten.</translation>
    </message>
    <message>
        <source>Reset to defaults</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>Grenzen</translation>
    </message>
    <message>
        <source>YOUR DATA</source>
        <translation>IHRE DATEN</translation>
    </message>
    <message>
        <source>Quorvel keeps the saved recipes and cleaned copies of the files opened on this computer. All of it can be deleted at once; your own files and the results folders are never touched.</source>
        <translation>Quorvel bewahrt die gespeicherten Vorlagen und bereinigte Kopien der auf diesem Computer geöffneten Dateien auf. All das lässt sich auf einmal löschen; Ihre eigenen Dateien und die Ergebnisordner werden nie angerührt.</translation>
    </message>
    <message>
        <source>Delete all Quorvel data…</source>
        <translation>Alle Quorvel-Daten löschen…</translation>
    </message>
    <message>
        <source>Delete all Quorvel data?</source>
        <translation>Alle Quorvel-Daten löschen?</translation>
    </message>
    <message>
        <source>On this computer this deletes the saved recipes, the cleaned copies of opened files and leftover working files. It can&apos;t be undone. Your own files and the results folders (%1) are not touched.

A shared recipe library folder is never deleted, and nothing in it: only this computer&apos;s setting that names it is cleared.</source>
        <translation>Auf diesem Computer werden die gespeicherten Vorlagen, die bereinigten Kopien geöffneter Dateien und übrig gebliebene Arbeitsdateien gelöscht. Das lässt sich nicht rückgängig machen. Ihre eigenen Dateien und die Ergebnisordner (%1) werden nicht angerührt.

Der Ordner einer gemeinsamen Vorlagenbibliothek wird nie gelöscht, auch nichts darin: Nur die Einstellung dieses Computers, die ihn nennt, wird entfernt.</translation>
    </message>
    <message>
        <source>Delete all data</source>
        <translation>Alle Daten löschen</translation>
    </message>
    <message>
        <source>Not everything was deleted</source>
        <translation>Nicht alles wurde gelöscht</translation>
    </message>
    <message>
        <source>Quorvel data deleted, except what is listed</source>
        <translation>Quorvel-Daten gelöscht, außer dem Aufgeführten</translation>
    </message>
    <message>
        <source>Quorvel data deleted</source>
        <translation>Quorvel-Daten gelöscht</translation>
    </message>
</context>
<context>
    <name>WelcomePage</name>
    <message>
        <source>New review</source>
        <translation>Neuer Abgleich</translation>
    </message>
    <message>
        <source>Or drop both files anywhere on this window</source>
        <translation>Oder beide Dateien irgendwo auf dieses Fenster ziehen</translation>
    </message>
    <message>
        <source>Compare two files: CSV, Excel, PDF, .xls or Parquet. Nothing leaves this computer.</source>
        <translation>Vergleichen Sie zwei Dateien: CSV, Excel, PDF, .xls oder Parquet. Nichts verlässt diesen Computer.</translation>
    </message>
    <message>
        <source>RECENT REVIEWS</source>
        <translation>LETZTE ABGLEICHE</translation>
    </message>
    <message>
        <source>Your reviews will appear here, so you can reopen them any time.</source>
        <translation>Ihre Abgleiche erscheinen hier, damit Sie sie jederzeit wieder öffnen können.</translation>
    </message>
    <message>
        <source>RECIPES</source>
        <translation>VORLAGEN</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>Wird geladen…</translation>
    </message>
    <message>
        <source>OPEN ONE FILE</source>
        <translation>EINE DATEI ÖFFNEN</translation>
    </message>
    <message>
        <source>Open a file</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Look through a file, even a large one.</source>
        <translation>Eine Datei durchsehen, auch eine große.</translation>
    </message>
    <message>
        <source>Saved recipes couldn&apos;t be loaded (the Quorvel engine wasn&apos;t found).</source>
        <translation>Gespeicherte Vorlagen konnten nicht geladen werden (die Quorvel-Engine wurde nicht gefunden).</translation>
    </message>
    <message>
        <source>Save a review as a recipe and next month&apos;s files run in one click.</source>
        <translation>Speichern Sie einen Abgleich als Vorlage, dann laufen die Dateien des nächsten Monats mit einem Klick.</translation>
    </message>
    <message>
        <source>Review next period&apos;s files with the “%1” settings</source>
        <translation>Dateien des nächsten Zeitraums mit den Einstellungen „%1“ prüfen</translation>
    </message>
</context>
</TS>
