<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ" sourcelanguage="en">
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Složka</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Disková jednotka</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Neznámý</translation>
    </message>
</context>
<context>
    <name>InplaceEdit</name>
    <message>
        <source>Row text</source>
        <translation>Text řádku</translation>
    </message>
</context>
<context>
    <name>QShortcut</name>
    <message>
        <source>Return</source>
        <translation>Enter</translation>
    </message>
</context>
<context>
    <name>RowToolTips</name>
    <message>
        <source>Edit &gt; Fit Text to Display (%1) makes it &quot;%2&quot;.</source>
        <translation>Úpravy &gt; Přizpůsobit text displeji (%1) z něj udělá &quot;%2&quot;.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>ZELTA control files (*.zvl)</source>
        <translation>Soubory ZELTA Control (*.zvl)</translation>
    </message>
    <message>
        <source>Serial port settings </source>
        <translation>Nastavení sériového portu </translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Připojeno</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Odeslat</translation>
    </message>
    <message>
        <source>Playlist </source>
        <translation>Seznam zpráv </translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Přidat</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Smazat</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Posunout nahoru</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Posunout dolů</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Seznam zpráv</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Soubor</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Nový</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Otevřít</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Uložit</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Konec</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>Ú&amp;pravy</translation>
    </message>
    <message>
        <source>U&amp;ndo</source>
        <translation>&amp;Vrátit</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Opakovat</translation>
    </message>
    <message>
        <source>&amp;Add item</source>
        <translation>&amp;Přidat položku</translation>
    </message>
    <message>
        <source>&amp;Delete item</source>
        <translation>&amp;Smazat položku</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>Posunout &amp;nahoru</translation>
    </message>
    <message>
        <source>&amp;Add new item</source>
        <translation>&amp;Přidat novou položku</translation>
    </message>
    <message>
        <source>Move Up</source>
        <comment>undo step</comment>
        <translation>posun nahoru</translation>
    </message>
    <message>
        <source>Move Down</source>
        <comment>undo step</comment>
        <translation>posun dolů</translation>
    </message>
    <message>
        <source>Mode</source>
        <comment>undo step</comment>
        <translation>režim</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>undo step</comment>
        <translation>otevření</translation>
    </message>
    <message>
        <source>New</source>
        <comment>undo step</comment>
        <translation>nový seznam</translation>
    </message>
    <message>
        <source>Fit Text</source>
        <translation>přizpůsobení textu</translation>
    </message>
    <message>
        <source>Fit All Texts</source>
        <translation>přizpůsobení všech textů</translation>
    </message>
    <message>
        <source>Save &amp;As ...</source>
        <translation>Uložit j&amp;ako ...</translation>
    </message>
    <message>
        <source>&amp;Fit Text to Display</source>
        <translation>Přizpůsobit &amp;text displeji</translation>
    </message>
    <message>
        <source>Fit A&amp;ll Texts to Display</source>
        <translation>Přizpůsobit vše&amp;chny texty displeji</translation>
    </message>
    <message>
        <source>Unable to recover the playlist: %1</source>
        <translation>Seznam zpráv nelze obnovit: %1</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>obnovení</translation>
    </message>
    <message>
        <source>Sc&amp;hedule...</source>
        <translation>&amp;Rozvrh...</translation>
    </message>
    <message>
        <source>&amp;Signs</source>
        <translation>Ta&amp;bule</translation>
    </message>
    <message>
        <source>Send to &amp;All Signs</source>
        <translation>&amp;Odeslat na všechny tabule</translation>
    </message>
    <message>
        <source>&amp;Signs...</source>
        <translation>&amp;Tabule...</translation>
    </message>
    <message>
        <source>Recover &amp;Unsaved Playlist...</source>
        <translation>O&amp;bnovit neuložený seznam zpráv...</translation>
    </message>
    <message>
        <source>Move D&amp;own</source>
        <translation>Posunout &amp;dolů</translation>
    </message>
    <message>
        <source>Move &amp;up</source>
        <translation>Posunout &amp;nahoru</translation>
    </message>
    <message>
        <source>Move d&amp;own</source>
        <translation>Posunout &amp;dolů</translation>
    </message>
    <message>
        <source>&amp;Now on the Signs</source>
        <translation>&amp;Nyní na tabulích</translation>
    </message>
    <message>
        <source>&amp;Urgent Message...</source>
        <translation>Naléhavá &amp;zpráva...</translation>
    </message>
    <message>
        <source>&amp;Remote Control...</source>
        <translation>&amp;Dálkové ovládání...</translation>
    </message>
</context>
<context>
    <name>zelta::AllSignsDialog</name>
    <message>
        <source>Sent to %1 of 1 sign</source>
        <translation>Odesláno na %1 z 1 tabule</translation>
    </message>
    <message numerus="yes">
        <source>Sent to %1 of %n signs</source>
        <translation>
            <numerusform>Odesláno na %1 z %n tabule</numerusform>
            <numerusform>Odesláno na %1 z %n tabulí</numerusform>
            <numerusform>Odesláno na %1 z %n tabulí</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Zastaveno</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Selhalo</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Odesláno</translation>
    </message>
    <message>
        <source>Send to All Signs</source>
        <translation>Odeslat na všechny tabule</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Čeká</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Zastavit</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
</context>
<context>
    <name>zelta::Check</name>
    <message>
        <source> (CR, the record end byte)</source>
        <translation> (CR, bajt konce záznamu)</translation>
    </message>
    <message>
        <source> (SUB, the stream end byte)</source>
        <translation> (SUB, bajt konce datového toku)</translation>
    </message>
    <message>
        <source>1 character</source>
        <translation>1 znak</translation>
    </message>
    <message numerus="yes">
        <source>%n characters</source>
        <translation>
            <numerusform>%n znak</numerusform>
            <numerusform>%n znaky</numerusform>
            <numerusform>%n znaků</numerusform>
        </translation>
    </message>
    <message>
        <source>Only %1 of %2 characters are shown in this mode: %3.</source>
        <translation>V tomto režimu se zobrazí jen %1 z %2 znaků: %3.</translation>
    </message>
    <message>
        <source>%1 arrives as control byte %2</source>
        <translation>%1 dorazí jako řídicí bajt %2</translation>
    </message>
    <message>
        <source>%1 arrives as &quot;%2&quot;</source>
        <translation>%1 dorazí jako &quot;%2&quot;</translation>
    </message>
    <message>
        <source>The text holds control characters: %1.</source>
        <translation>Text obsahuje řídicí znaky: %1.</translation>
    </message>
    <message>
        <source> CR is also the record end byte</source>
        <translation> CR je zároveň bajt konce záznamu</translation>
    </message>
    <message>
        <source>: the %1 after the first CR follow a record end</source>
        <translation>: %1 za prvním CR přijde až po konci záznamu</translation>
    </message>
    <message>
        <source> SUB is also the stream end byte.</source>
        <translation> SUB je zároveň bajt konce datového toku.</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Režim</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Rychlost</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Doba</translation>
    </message>
    <message>
        <source>%1 %2 is outside 0 to %3: the header sends %4 for it</source>
        <translation>%1 %2 je mimo rozsah 0 až %3: hlavička místo toho odešle %4</translation>
    </message>
    <message>
        <source>, which arrives as %1</source>
        <translation>, který dorazí jako %1</translation>
    </message>
    <message>
        <source>the spaces or tabs at its start or end are dropped</source>
        <translation>mezery a tabulátory na jeho začátku a konci se ztratí</translation>
    </message>
    <message>
        <source>the quotation marks around it are dropped</source>
        <translation>uvozovky kolem něj se ztratí</translation>
    </message>
    <message>
        <source>each line break is saved as a space</source>
        <translation>každý konec řádku se uloží jako mezera</translation>
    </message>
    <message>
        <source>only its first %1 characters are read back</source>
        <translation>zpět se načte jen prvních %1 znaků</translation>
    </message>
    <message>
        <source>Saved to a playlist file, this text does not come back as it is: %1.</source>
        <translation>Po uložení do souboru se seznamem zpráv se tento text nenačte zpět beze změny: %1.</translation>
    </message>
    <message>
        <source> (%1, a byte of the stream&apos;s start)</source>
        <translation> (%1, bajt začátku datového toku)</translation>
    </message>
    <message>
        <source> This %1.</source>
        <translation> Tím %1.</translation>
    </message>
    <message>
        <source>breaks the programme: the display drops or misreads the entries after it</source>
        <translation>rozbije program: displej položky za ním vynechá nebo přečte chybně</translation>
    </message>
</context>
<context>
    <name>zelta::ComPort</name>
    <message>
        <source>Unable to open com port</source>
        <translation>Sériový port nelze otevřít</translation>
    </message>
    <message>
        <source>SetupComm function failed</source>
        <translation>Funkce SetupComm selhala</translation>
    </message>
    <message>
        <source>SetCommState function failed</source>
        <translation>Funkce SetCommState selhala</translation>
    </message>
    <message>
        <source>SetCommTimeouts failed</source>
        <translation>Funkce SetCommTimeouts selhala</translation>
    </message>
    <message>
        <source>WriteFile function failed</source>
        <translation>Funkce WriteFile selhala</translation>
    </message>
</context>
<context>
    <name>zelta::CommandLine</name>
    <message>
        <source>Usage: zelta-control [--port PORT] [FILE]

Edit the message playlist of a ZELTA LED display and send it.

  FILE         a playlist file (.zvl) to open, as File &gt; Open does
  --port PORT  the serial port to start on instead of ttyS1: a name as
               &apos;zeltactl ports&apos; lists it (ttyS0, ttyUSB0, ...) or a
               device path; it opens when Connected is ticked
  -h, --help   show this help and exit
  --version    show the version and exit

Qt&apos;s own options (-style NAME, -platform NAME, ...) work as well.
</source>
        <translation>Použití: zelta-control [--port PORT] [SOUBOR]

Upraví seznam zpráv LED displeje ZELTA a odešle jej.

  SOUBOR       soubor se seznamem zpráv (.zvl) k otevření, jako Soubor &gt; Otevřít
  --port PORT  sériový port, na kterém začít místo ttyS1: název, jak jej
               vypíše &apos;zeltactl ports&apos; (ttyS0, ttyUSB0, ...), nebo cesta
               k zařízení; otevře se zaškrtnutím Připojeno
  -h, --help   zobrazí tuto nápovědu a skončí
  --version    zobrazí verzi a skončí

Fungují i vlastní volby Qt (-style NÁZEV, -platform NÁZEV, ...).
</translation>
    </message>
    <message>
        <source>option --port needs a value</source>
        <translation>volba --port vyžaduje hodnotu</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>neznámá volba &apos;%1&apos;</translation>
    </message>
    <message>
        <source>only one FILE can be opened</source>
        <translation>lze otevřít jen jeden SOUBOR</translation>
    </message>
    <message>
        <source>the FILE name is empty</source>
        <translation>název SOUBORU je prázdný</translation>
    </message>
</context>
<context>
    <name>zelta::DocumentTitle</name>
    <message>
        <source>Untitled</source>
        <translation>Bez názvu</translation>
    </message>
</context>
<context>
    <name>zelta::DraftBar</name>
    <message>
        <source>1 entry</source>
        <translation>1 položka</translation>
    </message>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n položka</numerusform>
            <numerusform>%n položky</numerusform>
            <numerusform>%n položek</numerusform>
        </translation>
    </message>
    <message>
        <source>An unsaved playlist from %1 (%2) can be recovered.</source>
        <translation>Neuložený seznam zpráv z %1 (%2) lze obnovit.</translation>
    </message>
    <message>
        <source>An unsaved playlist from %1 (%2, &quot;%3&quot;) can be recovered.</source>
        <translation>Neuložený seznam zpráv z %1 (%2, „%3“) lze obnovit.</translation>
    </message>
    <message>
        <source>&amp;Recover</source>
        <translation>O&amp;bnovit</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Zahodit</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <source>&amp;Recover...</source>
        <translation>O&amp;bnovit...</translation>
    </message>
</context>
<context>
    <name>zelta::DraftKeeper</name>
    <message>
        <source>Unsaved changes cannot be kept as a draft: %1</source>
        <translation>Neuložené změny nelze uchovat jako koncept: %1</translation>
    </message>
</context>
<context>
    <name>zelta::DraftStore</name>
    <message>
        <source>%1 older drafts: not read (only the newest %2 are)</source>
        <translation>%1 starších konceptů: nenačteno (načítá se jen nejnovějších %2)</translation>
    </message>
    <message>
        <source>is a symbolic link</source>
        <translation>je symbolický odkaz</translation>
    </message>
    <message>
        <source>belongs to another user</source>
        <translation>patří jinému uživateli</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>není obyčejný soubor</translation>
    </message>
    <message>
        <source>no draft header</source>
        <translation>chybí hlavička konceptu</translation>
    </message>
    <message>
        <source>unknown draft version</source>
        <translation>neznámá verze konceptu</translation>
    </message>
    <message>
        <source>damaged draft header</source>
        <translation>poškozená hlavička konceptu</translation>
    </message>
    <message>
        <source>The draft is in use by another window.</source>
        <translation>Koncept má otevřený jiné okno.</translation>
    </message>
    <message>
        <source>The draft is no longer there.</source>
        <translation>Koncept už neexistuje.</translation>
    </message>
    <message>
        <source>its lock is not a regular file</source>
        <translation>jeho zámek není obyčejný soubor</translation>
    </message>
    <message>
        <source>its lock is a symbolic link</source>
        <translation>jeho zámek je symbolický odkaz</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>příliš velký</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>nedostatek paměti</translation>
    </message>
    <message>
        <source>incomplete: %1 of 1 entry</source>
        <translation>neúplný: %1 z 1 položky</translation>
    </message>
    <message numerus="yes">
        <source>incomplete: %1 of %n entries</source>
        <translation>
            <numerusform>neúplný: %1 z %n položky</numerusform>
            <numerusform>neúplný: %1 z %n položek</numerusform>
            <numerusform>neúplný: %1 z %n položek</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>zelta::EntryClipboard</name>
    <message>
        <source>The clipboard holds more than %1 MiB; nothing was pasted</source>
        <translation>Schránka obsahuje více než %1 MiB; nic nebylo vloženo</translation>
    </message>
    <message>
        <source>The clipboard holds %1 entries; at most %2 are pasted at a time, so nothing was pasted</source>
        <translation>Schránka obsahuje %1 položek; najednou lze vložit nejvýše %2, proto nebylo vloženo nic</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>V&amp;yjmout</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopírovat</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>V&amp;ložit</translation>
    </message>
    <message>
        <source>Dupl&amp;icate</source>
        <translation>D&amp;uplikovat</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>vyjmutí</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>vložení</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>duplikování</translation>
    </message>
</context>
<context>
    <name>zelta::ErrorBox</name>
    <message>
        <source>Out of memory</source>
        <translation>Nedostatek paměti</translation>
    </message>
</context>
<context>
    <name>zelta::Errors</name>
    <message>
        <source>List index out of bounds (%1)</source>
        <translation>Index seznamu je mimo rozsah (%1)</translation>
    </message>
    <message>
        <source>Unable to read %1: %2</source>
        <translation>Nelze přečíst %1: %2</translation>
    </message>
    <message>
        <source>%1 (win error code: %2)</source>
        <translation>%1 (kód chyby win: %2)</translation>
    </message>
    <message>
        <source>%1 is not a playlist file.</source>
        <translation>%1 není soubor se seznamem zpráv.</translation>
    </message>
    <message>
        <source>%1 was left incomplete by an interrupted save; its complete new content is in %2</source>
        <translation>Soubor %1 zůstal neúplný po přerušeném ukládání; jeho úplný nový obsah je v %2</translation>
    </message>
    <message>
        <source>%1 was left incomplete by an interrupted save; its new content was in %2, which is gone</source>
        <translation>Soubor %1 zůstal neúplný po přerušeném ukládání; jeho nový obsah byl v %2, který už neexistuje</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 není běžný soubor</translation>
    </message>
</context>
<context>
    <name>zelta::FileIO</name>
    <message>
        <source>Unable to write to %1
%2</source>
        <translation>Nelze zapsat do %1
%2</translation>
    </message>
    <message>
        <source>is a symbolic link</source>
        <translation>je symbolický odkaz</translation>
    </message>
    <message>
        <source>belongs to another user or is open to others</source>
        <translation>patří jinému uživateli nebo je přístupná ostatním</translation>
    </message>
    <message>
        <source>Unable to write to %1
No folder can hold its new content while it is copied in: %2</source>
        <translation>Nelze zapsat do %1
Žádná složka nemůže uchovat jeho nový obsah během kopírování: %2</translation>
    </message>
    <message>
        <source>%1; its complete new content is in %2</source>
        <translation>%1; jeho úplný nový obsah je v %2</translation>
    </message>
</context>
<context>
    <name>zelta::FileLock</name>
    <message>
        <source>%1 is locked by another program</source>
        <translation>%1 je zamčen jiným programem</translation>
    </message>
    <message>
        <source>Unable to lock %1: %2</source>
        <translation>Nelze zamknout %1: %2</translation>
    </message>
    <message>
        <source>its lock file is not a regular file</source>
        <translation>jeho zámkový soubor není běžný soubor</translation>
    </message>
</context>
<context>
    <name>zelta::Files</name>
    <message>
        <source>Not a regular file</source>
        <translation>Není obyčejný soubor</translation>
    </message>
</context>
<context>
    <name>zelta::HeldPort</name>
    <message>
        <source>scheduled sends to %1 wait while this window holds %2 (untick Connected)</source>
        <translation>plánovaná odeslání na %1 čekají, dokud toto okno drží %2 (zrušte Připojeno)</translation>
    </message>
</context>
<context>
    <name>zelta::ListAccessible</name>
    <message>
        <source>1 row</source>
        <translation>1 řádek</translation>
    </message>
    <message numerus="yes">
        <source>%n rows</source>
        <translation>
            <numerusform>%n řádek</numerusform>
            <numerusform>%n řádky</numerusform>
            <numerusform>%n řádků</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n rows selected</source>
        <translation>
            <numerusform>Vybrán %n řádek</numerusform>
            <numerusform>Vybrány %n řádky</numerusform>
            <numerusform>Vybráno %n řádků</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>zelta::ModeMenu</name>
    <message>
        <source>Inverse</source>
        <translation>Inverzní</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Režim</translation>
    </message>
</context>
<context>
    <name>zelta::Mqtt</name>
    <message>
        <source>cannot make an MQTT client: %1</source>
        <translation>klienta MQTT nelze vytvořit: %1</translation>
    </message>
    <message>
        <source>the bridge needs a client id</source>
        <translation>most potřebuje identifikátor klienta</translation>
    </message>
    <message>
        <source>The broker closed the connection %1 times just after it was made: another client is most likely connected with the bridge&apos;s client id %2 (another bridge?), and each throws the other off. Give each bridge its own client id, or leave it unset</source>
        <translation>Broker ukončil spojení %1krát hned po jeho navázání: s identifikátorem klienta mostu %2 je nejspíš připojen jiný klient (jiný most?) a jeden vyhazuje druhého. Dejte každému mostu vlastní identifikátor klienta, nebo jej nenastavujte</translation>
    </message>
    <message>
        <source>the user name cannot be used</source>
        <translation>uživatelské jméno nelze použít</translation>
    </message>
    <message>
        <source>TLS cannot be set up: %1</source>
        <translation>TLS nelze nastavit: %1</translation>
    </message>
    <message>
        <source>The broker refused the user name or password</source>
        <translation>Broker odmítl uživatelské jméno nebo heslo</translation>
    </message>
    <message>
        <source>The broker refused the connection: %1</source>
        <translation>Broker odmítl spojení: %1</translation>
    </message>
    <message>
        <source>The broker cannot be reached: nothing answers at %1 (no broker runs there, or a firewall refuses)</source>
        <translation>Broker není dostupný: na %1 nic neodpovídá (žádný broker tam neběží, nebo spojení odmítá firewall)</translation>
    </message>
    <message>
        <source>The broker cannot be reached at %1: %2</source>
        <translation>Broker na %1 není dostupný: %2</translation>
    </message>
    <message>
        <source>The broker&apos;s name %1 is not known here</source>
        <translation>Jméno brokera %1 zde není známo</translation>
    </message>
    <message>
        <source>The secure connection to %1 failed: the broker does not speak TLS there (mqtt:// rather than mqtts://?)</source>
        <translation>Zabezpečené spojení s %1 selhalo: broker tam nemluví TLS (spíše mqtt:// než mqtts://?)</translation>
    </message>
    <message>
        <source>The secure connection to %1 failed: %2</source>
        <translation>Zabezpečené spojení s %1 selhalo: %2</translation>
    </message>
    <message>
        <source>The secure connection to %1 failed: the broker&apos;s certificate was not accepted, or the broker does not speak TLS there</source>
        <translation>Zabezpečené spojení s %1 selhalo: certifikát brokera nebyl přijat, nebo broker tam nemluví TLS</translation>
    </message>
    <message>
        <source>The connection to %1 was lost</source>
        <translation>Spojení s %1 se přerušilo</translation>
    </message>
    <message>
        <source>The broker refused the connection</source>
        <translation>Broker odmítl spojení</translation>
    </message>
    <message>
        <source>The connection to %1 failed: %2</source>
        <translation>Spojení s %1 selhalo: %2</translation>
    </message>
    <message>
        <source>The broker cannot be reached: %1 did not answer within %2 s</source>
        <translation>Broker není dostupný: %1 neodpověděl do %2 s</translation>
    </message>
    <message>
        <source>The connection to %1 was closed before the broker answered (is it an MQTT broker, and does it want TLS: mqtts://?)</source>
        <translation>Spojení s %1 bylo ukončeno dřív, než broker odpověděl (je to broker MQTT a nechce TLS: mqtts://?)</translation>
    </message>
    <message>
        <source>Connected to %1: the broker accepts these settings.</source>
        <translation>Spojeno s %1: broker tato nastavení přijímá.</translation>
    </message>
    <message>
        <source>The broker&apos;s certificate is for another host, not %1</source>
        <translation>Certifikát brokera patří jinému počítači, ne %1</translation>
    </message>
    <message>
        <source>The broker&apos;s certificate has expired (or this computer&apos;s clock is wrong)</source>
        <translation>Platnost certifikátu brokera skončila (nebo jdou hodiny tohoto počítače špatně)</translation>
    </message>
    <message>
        <source>The broker&apos;s certificate is not valid yet (or this computer&apos;s clock is wrong)</source>
        <translation>Certifikát brokera ještě neplatí (nebo jdou hodiny tohoto počítače špatně)</translation>
    </message>
    <message>
        <source>The broker&apos;s certificate is not trusted: no authority in %1 signed it (%2)</source>
        <translation>Certifikát brokera není důvěryhodný: nepodepsala ho žádná autorita z %1 (%2)</translation>
    </message>
    <message>
        <source>the system&apos;s certificates</source>
        <translation>certifikátů systému</translation>
    </message>
</context>
<context>
    <name>zelta::MqttSettings</name>
    <message>
        <source>%1, line %2: </source>
        <translation>%1, řádek %2: </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no broker URL: give mqtt://HOST[:PORT] or mqtts://HOST[:PORT]</source>
        <translation>&quot;%1&quot; není adresa brokera: zadejte mqtt://POČÍTAČ[:PORT] nebo mqtts://POČÍTAČ[:PORT]</translation>
    </message>
    <message>
        <source>the broker URL holds a user or password: give the user and the password file apart</source>
        <translation>adresa brokera obsahuje uživatele nebo heslo: zadejte uživatele a soubor s heslem zvlášť</translation>
    </message>
    <message>
        <source>the broker&apos;s port must be 1 to 65535</source>
        <translation>port brokera musí být 1 až 65535</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>je prázdná</translation>
    </message>
    <message>
        <source>it begins or ends with &quot;/&quot;</source>
        <translation>začíná nebo končí znakem &quot;/&quot;</translation>
    </message>
    <message>
        <source>it holds MQTT&apos;s wildcard &quot;%1&quot;</source>
        <translation>obsahuje zástupný znak MQTT &quot;%1&quot;</translation>
    </message>
    <message>
        <source>it holds a control character</source>
        <translation>obsahuje řídicí znak</translation>
    </message>
    <message>
        <source>it is too long</source>
        <translation>je příliš dlouhá</translation>
    </message>
    <message>
        <source>unknown record [%1]</source>
        <translation>neznámý záznam [%1]</translation>
    </message>
    <message>
        <source>a password is not kept in this file, where it would be read in the clear: put it in a file only you can read and give password_file</source>
        <translation>heslo se v tomto souboru nepřechovává, dalo by se tu přečíst: uložte ho do souboru, který čtete jen vy, a zadejte password_file</translation>
    </message>
    <message>
        <source>unknown key &quot;%1&quot;</source>
        <translation>neznámý klíč &quot;%1&quot;</translation>
    </message>
    <message>
        <source>no broker: give --broker URL or set it with &apos;zeltactl mqtt configure&apos;</source>
        <translation>chybí broker: zadejte --broker URL nebo ho nastavte pomocí &apos;zeltactl mqtt configure&apos;</translation>
    </message>
    <message>
        <source>the prefix &quot;%1&quot; cannot be used: %2</source>
        <translation>předponu &quot;%1&quot; nelze použít: %2</translation>
    </message>
    <message>
        <source>the discovery prefix &quot;%1&quot; cannot be used: %2</source>
        <translation>předponu zjišťování &quot;%1&quot; nelze použít: %2</translation>
    </message>
    <message>
        <source>a password file needs a user name</source>
        <translation>soubor s heslem potřebuje uživatelské jméno</translation>
    </message>
    <message>
        <source>the client id is too long</source>
        <translation>identifikátor klienta je příliš dlouhý</translation>
    </message>
    <message>
        <source>Unable to read the password file %1: %2</source>
        <translation>Soubor s heslem %1 nelze přečíst: %2</translation>
    </message>
    <message>
        <source>The password file %1 is not a regular file</source>
        <translation>Soubor s heslem %1 není obyčejný soubor</translation>
    </message>
    <message>
        <source>The password file %1 belongs to another user (mode %2): it must be yours, readable by you alone</source>
        <translation>Soubor s heslem %1 patří jinému uživateli (práva %2): musí být váš a čitelný jen pro vás</translation>
    </message>
    <message>
        <source>The password file %1 has mode %2: others can reach it; make it readable by you alone (chmod 600)</source>
        <translation>Soubor s heslem %1 má práva %2: dostanou se k němu i jiní; nastavte ho čitelný jen pro vás (chmod 600)</translation>
    </message>
    <message>
        <source>The password file %1 is too large for a password</source>
        <translation>Soubor s heslem %1 je na heslo příliš velký</translation>
    </message>
    <message>
        <source>The password file %1 holds no password</source>
        <translation>Soubor s heslem %1 neobsahuje žádné heslo</translation>
    </message>
</context>
<context>
    <name>zelta::MultiSend</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1:%2 min</source>
        <translation>%1:%2 min</translation>
    </message>
    <message>
        <source>stopped after %1 of 1 entry, without the end byte</source>
        <translation>zastaveno po %1 z 1 položky, bez koncového bajtu</translation>
    </message>
    <message>
        <source>stopped after %1 of 1 entry</source>
        <translation>zastaveno po %1 z 1 položky</translation>
    </message>
    <message numerus="yes">
        <source>stopped after %1 of %n entries, without the end byte</source>
        <translation>
            <numerusform>zastaveno po %1 z %n položky, bez koncového bajtu</numerusform>
            <numerusform>zastaveno po %1 z %n položek, bez koncového bajtu</numerusform>
            <numerusform>zastaveno po %1 z %n položek, bez koncového bajtu</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>stopped after %1 of %n entries</source>
        <translation>
            <numerusform>zastaveno po %1 z %n položky</numerusform>
            <numerusform>zastaveno po %1 z %n položek</numerusform>
            <numerusform>zastaveno po %1 z %n položek</numerusform>
        </translation>
    </message>
    <message>
        <source>sent 1 entry in %1</source>
        <translation>odeslána 1 položka za %1</translation>
    </message>
    <message numerus="yes">
        <source>sent %n entries in %1</source>
        <translation>
            <numerusform>odeslána %n položka za %1</numerusform>
            <numerusform>odeslány %n položky za %1</numerusform>
            <numerusform>odesláno %n položek za %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>zelta::NetPort</name>
    <message>
        <source>Connection refused: is the device server on and its port set up?</source>
        <translation>Spojení odmítnuto: je převodník zapnutý a jeho port nastavený?</translation>
    </message>
    <message>
        <source>No route to host: is the device server on, and its address right?</source>
        <translation>Cesta k hostiteli neexistuje: je převodník zapnutý a jeho adresa správná?</translation>
    </message>
    <message>
        <source>The device server stopped answering (no reply for %1 seconds)</source>
        <translation>Převodník přestal odpovídat (bez odpovědi %1 sekund)</translation>
    </message>
    <message>
        <source>The device server sent 10,000 telnet negotiations without data: is it a device server?</source>
        <translation>Převodník poslal 10 000 vyjednávání telnetu bez dat: je to opravdu převodník?</translation>
    </message>
    <message>
        <source>The device server did not answer within %1 seconds</source>
        <translation>Převodník neodpověděl do %1 sekund</translation>
    </message>
    <message>
        <source>The name %1 is not known: check the device server&apos;s address</source>
        <translation>Název %1 není znám: zkontrolujte adresu převodníku</translation>
    </message>
    <message>
        <source>The name %1 could not be looked up: is the network up?</source>
        <translation>Název %1 nelze vyhledat: je síť připojená?</translation>
    </message>
    <message>
        <source>The connection to the device server broke</source>
        <translation>Spojení s převodníkem se přerušilo</translation>
    </message>
    <message>
        <source>This machine cannot connect to that address</source>
        <translation>Tento počítač se k této adrese nemůže připojit</translation>
    </message>
    <message>
        <source>This machine does not allow the connection (a firewall rule, or a broadcast address)</source>
        <translation>Tento počítač spojení nepovoluje (pravidlo firewallu nebo adresa pro všesměrové vysílání)</translation>
    </message>
    <message>
        <source>The device server&apos;s network cannot be reached from this machine: is the network up, and the address right?</source>
        <translation>Síť převodníku není z tohoto počítače dosažitelná: je síť připojená a adresa správná?</translation>
    </message>
    <message>
        <source>This machine has no address of the kind needed to reach the device server (IPv4 or IPv6)</source>
        <translation>Tento počítač nemá adresu druhu potřebného k dosažení převodníku (IPv4 nebo IPv6)</translation>
    </message>
    <message>
        <source>The connection to the device server failed (network library error %1)</source>
        <translation>Spojení s převodníkem selhalo (chyba síťové knihovny %1)</translation>
    </message>
    <message>
        <source>This machine has no network interface %1</source>
        <translation>Tento počítač nemá síťové rozhraní %1</translation>
    </message>
    <message>
        <source>1200 bit/s</source>
        <translation>1200 bit/s</translation>
    </message>
    <message>
        <source>7 data bits</source>
        <translation>7 datových bitů</translation>
    </message>
    <message>
        <source>even parity</source>
        <translation>sudou paritu</translation>
    </message>
    <message>
        <source>1 stop bit</source>
        <translation>1 stop bit</translation>
    </message>
    <message>
        <source>XON/XOFF flow control</source>
        <translation>řízení toku XON/XOFF</translation>
    </message>
    <message>
        <source>The device server refused %1</source>
        <translation>Převodník odmítl %1</translation>
    </message>
    <message>
        <source>The device server did not answer the request for %1 within %2 seconds: does its port speak RFC 2217?</source>
        <translation>Převodník neodpověděl na žádost o %1 do %2 sekund: podporuje jeho port RFC 2217?</translation>
    </message>
    <message>
        <source>The device server closed the connection</source>
        <translation>Převodník ukončil spojení</translation>
    </message>
    <message>
        <source>Ports on the network need the library libgensio (Debian package libgensio4), which is not installed</source>
        <translation>Porty v síti potřebují knihovnu libgensio (balíček Debianu libgensio4), která není nainstalována</translation>
    </message>
</context>
<context>
    <name>zelta::NowPanel</name>
    <message>
        <source>Now on the Signs</source>
        <translation>Nyní na tabulích</translation>
    </message>
    <message>
        <source>There are no signs yet: name them with Signs &gt; Signs...</source>
        <translation>Zatím nejsou žádné tabule: pojmenujte je v nabídce Tabule &gt; Tabule...</translation>
    </message>
    <message>
        <source>Send Now</source>
        <translation>Odeslat nyní</translation>
    </message>
    <message>
        <source>Send %1 the playlist its schedule has due now, even if it already shows it</source>
        <translation>Odeslat na %1 seznam, který je teď podle rozvrhu na řadě, i když ho už zobrazuje</translation>
    </message>
    <message>
        <source>; the last send failed: %1</source>
        <translation>; poslední odeslání selhalo: %1</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Odesílá se...</translation>
    </message>
    <message>
        <source>Send Now: %1</source>
        <translation>Odeslat nyní: %1</translation>
    </message>
    <message>
        <source>Send Now failed: %1</source>
        <translation>Odeslat nyní selhalo: %1</translation>
    </message>
    <message>
        <source>%1 is no longer among the signs</source>
        <translation>%1 už mezi tabulemi není</translation>
    </message>
    <message>
        <source>End Now</source>
        <translation>Ukončit nyní</translation>
    </message>
    <message>
        <source>End the urgent message on %1 now: its schedule&apos;s playlist goes out</source>
        <translation>Ukončit naléhavou zprávu na %1 hned: odejde seznam zpráv podle rozvrhu</translation>
    </message>
    <message>
        <source>End Now: %1</source>
        <translation>Ukončit nyní: %1</translation>
    </message>
    <message>
        <source>End Now failed: %1</source>
        <translation>Ukončit nyní selhalo: %1</translation>
    </message>
</context>
<context>
    <name>zelta::PortAddress</name>
    <message>
        <source>a network address starts with rfc2217:// or tcp://</source>
        <translation>síťová adresa začíná rfc2217:// nebo tcp://</translation>
    </message>
    <message>
        <source>write it as %1HOST:PORT</source>
        <translation>zapište ji jako %1HOST:PORT</translation>
    </message>
    <message>
        <source>the host is no valid name or address</source>
        <translation>hostitel není platný název ani adresa</translation>
    </message>
    <message>
        <source>after the % comes the name of a network interface, as in [fe80::1%eth0]</source>
        <translation>za % následuje název síťového rozhraní, například [fe80::1%eth0]</translation>
    </message>
    <message>
        <source>a link-local address needs its network interface after a %, as in [%1%eth0]</source>
        <translation>linková lokální adresa potřebuje za % své síťové rozhraní, například [%1%eth0]</translation>
    </message>
    <message>
        <source>the port must be a number from 1 to 65535</source>
        <translation>port musí být číslo od 1 do 65535</translation>
    </message>
    <message>
        <source>no port given</source>
        <translation>není zadán port</translation>
    </message>
    <message>
        <source>a port&apos;s name cannot hold control characters</source>
        <translation>název portu nesmí obsahovat řídicí znaky</translation>
    </message>
</context>
<context>
    <name>zelta::RecentFiles</name>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Otevřít ne&amp;dávné</translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation>&amp;Vymazat seznam</translation>
    </message>
</context>
<context>
    <name>zelta::RecordFile</name>
    <message>
        <source>a key before the first [section]</source>
        <translation>klíč před první [sekcí]</translation>
    </message>
    <message>
        <source>neither a [section] nor a key=value line</source>
        <translation>ani [sekce], ani řádek klíč=hodnota</translation>
    </message>
    <message>
        <source>%1= a second time in one record (first on line %2)</source>
        <translation>%1= podruhé v jednom záznamu (poprvé na řádku %2)</translation>
    </message>
</context>
<context>
    <name>zelta::CopyRulesDialog</name>
    <message>
        <source>Copy Rules To</source>
        <translation>Kopírovat pravidla do</translation>
    </message>
    <message>
        <source>The rules and default of %1 replace those of the signs ticked:</source>
        <translation>Pravidla a výchozí seznam tabule %1 nahradí pravidla zaškrtnutých tabulí:</translation>
    </message>
</context>
<context>
    <name>zelta::RecoverDialog</name>
    <message>
        <source>Recover Unsaved Playlist</source>
        <translation>Obnovit neuložený seznam zpráv</translation>
    </message>
    <message>
        <source>Playlists of windows that ended before they were saved:</source>
        <translation>Seznamy zpráv oken, která skončila dřív, než byla uložena:</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Čas</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Soubor</translation>
    </message>
    <message>
        <source>Entries</source>
        <translation>Položky</translation>
    </message>
    <message>
        <source>First text</source>
        <translation>První text</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Otevřít</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Zahodit</translation>
    </message>
    <message>
        <source>untitled</source>
        <translation>bez názvu</translation>
    </message>
    <message>
        <source>Not listed, as they cannot be read:</source>
        <translation>Neuvedeny, protože je nelze přečíst:</translation>
    </message>
    <message>
        <source>Unable to discard the draft: %1</source>
        <translation>Koncept nelze zahodit: %1</translation>
    </message>
</context>
<context>
    <name>zelta::RemoteControlDialog</name>
    <message>
        <source>Remote Control</source>
        <translation>Dálkové ovládání</translation>
    </message>
    <message>
        <source>Phones, tills and home automation set the signs&apos; texts through an MQTT broker; the bridge keeps this computer&apos;s signs on it.</source>
        <translation>Telefony, pokladny a domácí automatizace nastavují texty tabulí přes broker MQTT; most drží tabule tohoto počítače na brokeru.</translation>
    </message>
    <message>
        <source>My signs (this user&apos;s settings)</source>
        <translation>Moje tabule (nastavení tohoto uživatele)</translation>
    </message>
    <message>
        <source>The machine&apos;s signs (for every user)</source>
        <translation>Tabule počítače (pro všechny uživatele)</translation>
    </message>
    <message>
        <source>&amp;Settings of:</source>
        <translation>&amp;Nastavení pro:</translation>
    </message>
    <message>
        <source>mqtt://HOST[:PORT] or mqtts://HOST[:PORT]</source>
        <translation>mqtt://POČÍTAČ[:PORT] nebo mqtts://POČÍTAČ[:PORT]</translation>
    </message>
    <message>
        <source>&amp;Broker:</source>
        <translation>&amp;Broker:</translation>
    </message>
    <message>
        <source>&amp;User:</source>
        <translation>&amp;Uživatel:</translation>
    </message>
    <message>
        <source>a file only you can read (chmod 600), its first line the password</source>
        <translation>soubor, který čtete jen vy (chmod 600), na prvním řádku heslo</translation>
    </message>
    <message>
        <source>Br&amp;owse...</source>
        <translation>&amp;Procházet...</translation>
    </message>
    <message>
        <source>&amp;Password file:</source>
        <translation>Soubor s &amp;heslem:</translation>
    </message>
    <message>
        <source>&amp;Test Connection</source>
        <translation>&amp;Vyzkoušet spojení</translation>
    </message>
    <message>
        <source>&amp;Run the bridge as a service</source>
        <translation>&amp;Spouštět most jako službu</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
    <message>
        <source>Asking the service manager...</source>
        <translation>Dotaz na správce služeb...</translation>
    </message>
    <message>
        <source>Running: the bridge keeps the signs on the broker.</source>
        <translation>Běží: most drží tabule na brokeru.</translation>
    </message>
    <message>
        <source>Not running: %1.</source>
        <translation>Neběží: %1.</translation>
    </message>
    <message>
        <source>Not running: the signs answer to nobody outside this computer.</source>
        <translation>Neběží: tabule neodpovídají nikomu mimo tento počítač.</translation>
    </message>
    <message>
        <source>Give the password file&apos;s whole path, from &quot;/&quot; on: the bridge does not start in this window&apos;s folder.</source>
        <translation>Zadejte celou cestu k souboru s heslem, od &quot;/&quot;: most se nespouští ve složce tohoto okna.</translation>
    </message>
    <message>
        <source>Give the broker, as mqtt://HOST or mqtts://HOST (a port after &quot;:&quot;).</source>
        <translation>Zadejte broker jako mqtt://POČÍTAČ nebo mqtts://POČÍTAČ (port za &quot;:&quot;).</translation>
    </message>
    <message>
        <source>The settings are not saved: %1</source>
        <translation>Nastavení není uloženo: %1</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Všechny soubory (*)</translation>
    </message>
    <message>
        <source>Connecting to %1...</source>
        <translation>Připojování k %1...</translation>
    </message>
    <message>
        <source>Installing the bridge&apos;s service...</source>
        <translation>Instalace služby mostu...</translation>
    </message>
    <message>
        <source>Removing the bridge&apos;s service...</source>
        <translation>Odstraňování služby mostu...</translation>
    </message>
    <message>
        <source>removed %1</source>
        <translation>odstraněno %1</translation>
    </message>
    <message>
        <source>Not running: zeltactl, which runs the bridge, was not found beside the program or on PATH.</source>
        <translation>Neběží: zeltactl, který most spouští, se nenašel vedle programu ani v PATH.</translation>
    </message>
    <message>
        <source>The bridge stops at logout: lingering is off (to keep it running, as root: loginctl enable-linger %1).</source>
        <translation>Most se při odhlášení zastaví: setrvání (linger) je vypnuto (aby běžel dál, jako root: loginctl enable-linger %1).</translation>
    </message>
    <message>
        <source>%1
OK writes the file anew from these fields; its other settings go back to their defaults.</source>
        <translation>%1
OK zapíše soubor znovu z těchto polí; jeho ostatní nastavení se vrátí na výchozí.</translation>
    </message>
</context>
<context>
    <name>zelta::RowLabels</name>
    <message>
        <source>slow</source>
        <comment>speed</comment>
        <translation>pomalá</translation>
    </message>
    <message>
        <source>medium</source>
        <comment>speed</comment>
        <translation>střední</translation>
    </message>
    <message>
        <source>fast</source>
        <comment>speed</comment>
        <translation>rychlá</translation>
    </message>
    <message>
        <source>long</source>
        <comment>duration</comment>
        <translation>dlouhá</translation>
    </message>
    <message>
        <source>medium</source>
        <comment>duration</comment>
        <translation>střední</translation>
    </message>
    <message>
        <source>short</source>
        <comment>duration</comment>
        <translation>krátká</translation>
    </message>
    <message>
        <source>no</source>
        <comment>blink</comment>
        <translation>ne</translation>
    </message>
    <message>
        <source>yes</source>
        <comment>blink</comment>
        <translation>ano</translation>
    </message>
    <message>
        <source>spd:</source>
        <translation>rych:</translation>
    </message>
    <message>
        <source>dur:</source>
        <translation>doba:</translation>
    </message>
    <message>
        <source>blink:</source>
        <translation>blik:</translation>
    </message>
</context>
<context>
    <name>zelta::RowToolTip</name>
    <message>
        <source>The display shows: &quot;%1&quot;</source>
        <translation>Displej ukáže: &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>zelta::RowToolTips</name>
    <message>
        <source>Mode: %1. Click or press M for the mode menu</source>
        <translation>Režim: %1. Klepněte nebo stiskněte M pro nabídku režimů</translation>
    </message>
    <message>
        <source>Speed: %1. Click or press S for the next speed</source>
        <translation>Rychlost: %1. Klepněte nebo stiskněte S pro další rychlost</translation>
    </message>
    <message>
        <source>Duration: %1. Click or press D for the next duration</source>
        <translation>Doba: %1. Klepněte nebo stiskněte D pro další dobu</translation>
    </message>
    <message>
        <source>Blink: %1. Click or press B to switch it</source>
        <translation>Blikání: %1. Klepněte nebo stiskněte B pro přepnutí</translation>
    </message>
    <message>
        <source>Row %1 of %2.</source>
        <translation>Řádek %1 z %2.</translation>
    </message>
</context>
<context>
    <name>zelta::RowWords</name>
    <message>
        <source>scroll left</source>
        <translation>posun vlevo</translation>
    </message>
    <message>
        <source>letter by letter</source>
        <translation>písmeno po písmenu</translation>
    </message>
    <message>
        <source>scroll left and hold</source>
        <translation>posun vlevo a zastavení</translation>
    </message>
    <message>
        <source>scroll down</source>
        <translation>posun dolů</translation>
    </message>
    <message>
        <source>scroll up</source>
        <translation>posun nahoru</translation>
    </message>
    <message>
        <source>wipe down</source>
        <translation>stírání dolů</translation>
    </message>
    <message>
        <source>wipe up</source>
        <translation>stírání nahoru</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>neznámá</translation>
    </message>
    <message>
        <source>slow</source>
        <translation>pomalá</translation>
    </message>
    <message>
        <source>medium</source>
        <translation>střední</translation>
    </message>
    <message>
        <source>fast</source>
        <translation>rychlá</translation>
    </message>
    <message>
        <source>long</source>
        <translation>dlouhá</translation>
    </message>
    <message>
        <source>short</source>
        <translation>krátká</translation>
    </message>
    <message>
        <source>unknown (%1)</source>
        <translation>neznámý (%1)</translation>
    </message>
    <message>
        <source>mode </source>
        <translation>režim </translation>
    </message>
    <message>
        <source>, inverse</source>
        <translation>, inverzní</translation>
    </message>
    <message>
        <source>, speed </source>
        <translation>, rychlost </translation>
    </message>
    <message>
        <source>, duration </source>
        <translation>, doba </translation>
    </message>
    <message>
        <source>, blink</source>
        <translation>, bliká</translation>
    </message>
    <message>
        <source>, no text</source>
        <translation>, bez textu</translation>
    </message>
    <message>
        <source>: </source>
        <translation>: </translation>
    </message>
    <message>
        <source>Row %1 of %2, </source>
        <translation>Řádek %1 z %2, </translation>
    </message>
    <message>
        <source>Mode %1, %2</source>
        <translation>Režim %1, %2</translation>
    </message>
    <message>
        <source>%1, inverse</source>
        <translation>%1, inverzní</translation>
    </message>
    <message>
        <source>; warning, the display shows: </source>
        <translation>; upozornění, displej ukáže: </translation>
    </message>
    <message>
        <source>; error, the text breaks the programme, the display shows: </source>
        <translation>; chyba, text rozbije program, displej ukáže: </translation>
    </message>
</context>
<context>
    <name>zelta::RuleCheck</name>
    <message>
        <source>rule %1 (%2): row %3 would be refused: its text breaks the programme%4</source>
        <translation>pravidlo %1 (%2): řádek %3 by byl odmítnut: jeho text rozbije program%4</translation>
    </message>
    <message>
        <source>rule %1 (%2): row %3 would be garbled: %4 arrive as other letters (fit the rule&apos;s texts)</source>
        <translation>pravidlo %1 (%2): řádek %3 by se zkomolil: %4 dorazí jako jiná písmena (přizpůsobte texty pravidla)</translation>
    </message>
</context>
<context>
    <name>zelta::MqttService</name>
    <message>
        <source>there is no %1: set the broker first (zeltactl mqtt configure%2 --broker URL)</source>
        <translation>%1 neexistuje: nejprve nastavte broker (zeltactl mqtt configure%2 --broker URL)</translation>
    </message>
    <message>
        <source>the password file %1 can be checked only as root, as whom the machine&apos;s bridge runs</source>
        <translation>soubor s heslem %1 lze ověřit jen jako root, pod kterým běží most MQTT tohoto počítače</translation>
    </message>
    <message>
        <source>Unable to read the CA file %1: %2</source>
        <translation>Nelze přečíst soubor certifikační autority %1: %2</translation>
    </message>
    <message>
        <source>%1 cannot be used: %2</source>
        <translation>%1 nelze použít: %2</translation>
    </message>
    <message>
        <source>Nothing was installed: %1</source>
        <translation>Nic nebylo nainstalováno: %1</translation>
    </message>
    <message>
        <source>The service manager refused the bridge&apos;s service (systemctl %1): %2</source>
        <translation>Správce služeb odmítl službu mostu MQTT (systemctl %1): %2</translation>
    </message>
    <message>
        <source>%1
Nothing was changed: the bridge&apos;s unit from before is back.</source>
        <translation>%1
Nic se nezměnilo: předchozí jednotka mostu MQTT je zpět.</translation>
    </message>
    <message>
        <source>%1
Nothing was installed: the bridge&apos;s unit is removed again.</source>
        <translation>%1
Nic nebylo nainstalováno: jednotka mostu MQTT je opět odstraněna.</translation>
    </message>
    <message>
        <source>the bridge&apos;s service is not installed</source>
        <translation>služba mostu MQTT není nainstalována</translation>
    </message>
    <message>
        <source>%1 is not enabled</source>
        <translation>%1 není povolena</translation>
    </message>
    <message>
        <source>the bridge ended and waits to be started again: why it ended is in %1</source>
        <translation>most MQTT skončil a čeká na nové spuštění: proč skončil, ukáže %1</translation>
    </message>
    <message>
        <source>the bridge failed: why is in %1</source>
        <translation>most MQTT selhal: proč, ukáže %1</translation>
    </message>
    <message>
        <source>%1 is not active (%2)</source>
        <translation>%1 není aktivní (%2)</translation>
    </message>
</context>
<context>
    <name>zelta::Schedule</name>
    <message>
        <source>a playlist needs a file name</source>
        <translation>seznam zpráv potřebuje název souboru</translation>
    </message>
    <message>
        <source>a scheduled playlist&apos;s file name cannot hold a line break</source>
        <translation>název souboru naplánovaného seznamu zpráv nemůže obsahovat konec řádku</translation>
    </message>
    <message>
        <source>a scheduled playlist&apos;s file name must be absolute</source>
        <translation>název souboru naplánovaného seznamu zpráv musí být absolutní cesta</translation>
    </message>
    <message>
        <source>[%1] is neither a [rule] nor a [default]</source>
        <translation>[%1] není ani [rule], ani [default]</translation>
    </message>
    <message>
        <source>a rule with no valid %1</source>
        <translation>pravidlo bez platné hodnoty %1</translation>
    </message>
    <message>
        <source>%1 cannot be named in a systemd unit: it is not an absolute path</source>
        <translation>%1 nelze uvést v jednotce systemd: není to absolutní cesta</translation>
    </message>
    <message>
        <source>%1 cannot be named in a systemd unit: it holds a line break</source>
        <translation>%1 nelze uvést v jednotce systemd: obsahuje konec řádku</translation>
    </message>
    <message>
        <source>%1 cannot be named in a systemd unit: it holds a tab</source>
        <translation>%1 nelze uvést v jednotce systemd: obsahuje tabulátor</translation>
    </message>
    <message>
        <source>%1 cannot be named in a systemd unit: it holds the control character %2</source>
        <translation>%1 nelze uvést v jednotce systemd: obsahuje řídicí znak %2</translation>
    </message>
    <message>
        <source>%1 cannot be named in a systemd unit: it holds the byte %2, which is no UTF-8</source>
        <translation>%1 nelze uvést v jednotce systemd: obsahuje bajt %2, který není UTF-8</translation>
    </message>
    <message>
        <source>%1 cannot be named in a systemd unit: it ends in a blank</source>
        <translation>%1 nelze uvést v jednotce systemd: končí mezerou</translation>
    </message>
    <message>
        <source>%1 cannot be named in a systemd unit: it ends in a backslash</source>
        <translation>%1 nelze uvést v jednotce systemd: končí zpětným lomítkem</translation>
    </message>
    <message>
        <source>%1
Nothing was installed: the units are left as they were until these files can be read whole.</source>
        <translation>%1
Nic nebylo nainstalováno: jednotky zůstávají, jak byly, dokud tyto soubory nepůjde přečíst celé.</translation>
    </message>
    <message>
        <source>Unable to remove %1: %2</source>
        <translation>Nelze odstranit %1: %2</translation>
    </message>
    <message>
        <source>systemctl cannot be run here: running unattended needs systemd</source>
        <translation>systemctl tu nelze spustit: práce bez obsluhy potřebuje systemd</translation>
    </message>
    <message>
        <source>The system&apos;s service manager does not answer: systemd is not running here</source>
        <translation>Správce služeb systému neodpovídá: systemd tu neběží</translation>
    </message>
    <message>
        <source>No service manager answers for this user: systemd is not running here, or there is no user session (as root: loginctl enable-linger %1)</source>
        <translation>Pro tohoto uživatele neodpovídá žádný správce služeb: systemd tu neběží, nebo uživatel nemá relaci (jako root: loginctl enable-linger %1)</translation>
    </message>
    <message>
        <source>The service manager refused the schedule&apos;s units (systemctl %1): %2</source>
        <translation>Správce služeb odmítl jednotky rozvrhu (systemctl %1): %2</translation>
    </message>
    <message>
        <source>the schedule&apos;s units are not installed</source>
        <translation>jednotky rozvrhu nejsou nainstalovány</translation>
    </message>
    <message>
        <source>%1 is not installed</source>
        <translation>%1 není nainstalována</translation>
    </message>
    <message>
        <source>%1 is not enabled</source>
        <translation>%1 není povolena</translation>
    </message>
    <message>
        <source>%1 is not active (%2)</source>
        <translation>%1 není aktivní (%2)</translation>
    </message>
    <message>
        <source>a record for every sign names no sign</source>
        <translation>záznam pro všechny tabule neuvádí žádnou tabuli</translation>
    </message>
</context>
<context>
    <name>zelta::ScheduleDialog</name>
    <message>
        <source>Schedule</source>
        <translation>Rozvrh</translation>
    </message>
    <message>
        <source>&amp;Sign:</source>
        <translation>&amp;Tabule:</translation>
    </message>
    <message>
        <source>%1. %2 %3-%4</source>
        <translation>%1. %2 %3–%4</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Po</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Út</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>St</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Čt</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Pá</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Ne</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Přidat...</translation>
    </message>
    <message>
        <source>Re&amp;move</source>
        <translation>Od&amp;ebrat</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>Posunout &amp;nahoru</translation>
    </message>
    <message>
        <source>Move &amp;Down</source>
        <translation>Posunout &amp;dolů</translation>
    </message>
    <message>
        <source>Rules (a later rule wins; rules with dates win over rules without):</source>
        <translation>Pravidla (pozdější pravidlo vyhrává; pravidla s daty vyhrávají nad pravidly bez nich):</translation>
    </message>
    <message>
        <source>Days:</source>
        <translation>Dny:</translation>
    </message>
    <message>
        <source>to</source>
        <translation>do</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Od:</translation>
    </message>
    <message>
        <source>O&amp;nly on the dates</source>
        <translation>&amp;Jen od</translation>
    </message>
    <message>
        <source>Every year (mont&amp;h-day)</source>
        <translation>&amp;každý rok (měsíc-den)</translation>
    </message>
    <message>
        <source>&amp;Copy Rules To...</source>
        <translation>Kopírovat prav&amp;idla do...</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>P&amp;rocházet...</translation>
    </message>
    <message>
        <source>Br&amp;owse...</source>
        <comment>the default&apos;s playlist</comment>
        <translation>Pro&amp;cházet...</translation>
    </message>
    <message>
        <source>&amp;Playlist:</source>
        <translation>&amp;Seznam zpráv:</translation>
    </message>
    <message>
        <source>D&amp;efault:</source>
        <translation>&amp;Výchozí:</translation>
    </message>
    <message>
        <source>none: nothing is sent outside the rules</source>
        <translation>žádný: mimo pravidla se nic neposílá</translation>
    </message>
    <message>
        <source>&amp;Run unattended</source>
        <translation>Běžet &amp;bez obsluhy</translation>
    </message>
    <message>
        <source>Playlist (*.zvl)</source>
        <translation>Seznam zpráv (*.zvl)</translation>
    </message>
    <message>
        <source>no days</source>
        <translation>žádné dny</translation>
    </message>
    <message>
        <source>%1, rule %2: %3</source>
        <translation>%1, pravidlo %2: %3</translation>
    </message>
    <message>
        <source>%1, default: %2</source>
        <translation>%1, výchozí: %2</translation>
    </message>
    <message>
        <source>Not running: the signs change only when sent by hand.</source>
        <translation>Neběží: tabule se mění jen při ručním odeslání.</translation>
    </message>
    <message>
        <source>Next change: %1 (%2)</source>
        <translation>Další změna: %1 (%2)</translation>
    </message>
    <message>
        <source>Next change: none</source>
        <translation>Další změna: žádná</translation>
    </message>
    <message>
        <source>Refuse a programme that breaks the display</source>
        <translation>Odmítnout program, který displej rozbije</translation>
    </message>
    <message>
        <source>Fit the texts first</source>
        <translation>Nejprve přizpůsobit texty</translation>
    </message>
    <message>
        <source>Send as is</source>
        <translation>Odeslat beze změn</translation>
    </message>
    <message>
        <source>&amp;Texts:</source>
        <translation>Te&amp;xty:</translation>
    </message>
    <message>
        <source>(fit)</source>
        <translation>(přizpůsobit)</translation>
    </message>
    <message>
        <source>(as is)</source>
        <translation>(beze změn)</translation>
    </message>
    <message>
        <source>removed %1</source>
        <translation>odstraněno: %1</translation>
    </message>
    <message>
        <source>Asking the service manager...</source>
        <translation>Zjišťuji stav u správce služeb...</translation>
    </message>
    <message>
        <source>Not running: %1.</source>
        <translation>Neběží: %1.</translation>
    </message>
    <message>
        <source>The timers stop at logout: lingering is off (to keep them running, as root: loginctl enable-linger %1).</source>
        <translation>Časovače se při odhlášení zastaví: setrvání (linger) je vypnuto (aby běžely dál, jako root: loginctl enable-linger %1).</translation>
    </message>
    <message>
        <source>The schedule of %1 was changed by another program while this dialog was open (in %2). It was not saved, and your changes are still here: Save again to write them over the other program&apos;s.</source>
        <translation>Rozvrh %1 změnil jiný program, zatímco byl tento dialog otevřený (v %2). Nebyl uložen a vaše změny tu stále jsou: dalším Uložit jimi přepíšete změny druhého programu.</translation>
    </message>
    <message>
        <source>The rules for all signs were changed by another program while this dialog was open (in %1). They were not saved, and your changes are still here: Save again to write them over the other program&apos;s.</source>
        <translation>Pravidla pro všechny tabule změnil jiný program, zatímco byl tento dialog otevřený (v %1). Nebyla uložena a vaše změny tu stále jsou: dalším Uložit jimi přepíšete změny druhého programu.</translation>
    </message>
    <message>
        <source>All signs</source>
        <translation>Všechny tabule</translation>
    </message>
    <message>
        <source>All signs (system)</source>
        <translation>Všechny tabule (systémové)</translation>
    </message>
</context>
<context>
    <name>zelta::SendCheckDialog</name>
    <message>
        <source>Fitting does not shorten it.</source>
        <translation>Přizpůsobení jej nezkrátí.</translation>
    </message>
    <message>
        <source>Send to the display</source>
        <translation>Odeslat na displej</translation>
    </message>
    <message>
        <source>%1 of 1 entry will read differently on the display.</source>
        <translation>%1 z 1 položky se na displeji zobrazí jinak.</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n entries will read differently on the display.</source>
        <translation>
            <numerusform>%1 z %n položky se na displeji zobrazí jinak.</numerusform>
            <numerusform>%1 z %n položek se na displeji zobrazí jinak.</numerusform>
            <numerusform>%1 z %n položek se na displeji zobrazí jinak.</numerusform>
        </translation>
    </message>
    <message>
        <source>Row</source>
        <translation>Řádek</translation>
    </message>
    <message>
        <source>The display shows</source>
        <translation>Displej ukáže</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Proč</translation>
    </message>
    <message>
        <source>... and 1 more row.</source>
        <translation>... a další 1 řádek.</translation>
    </message>
    <message numerus="yes">
        <source>... and %n more rows.</source>
        <translation>
            <numerusform>... a další %n řádek.</numerusform>
            <numerusform>... a další %n řádky.</numerusform>
            <numerusform>... a dalších %n řádků.</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Fit Texts and Send</source>
        <translation>&amp;Přizpůsobit texty a odeslat</translation>
    </message>
    <message>
        <source>Send &amp;As Is</source>
        <translation>Odeslat &amp;beze změn</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
</context>
<context>
    <name>zelta::SendJob</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1:%2 min</source>
        <translation>%1:%2 min</translation>
    </message>
    <message>
        <source>%1 of 1 entry, about %2 left</source>
        <translation>%1 z 1 položky, zbývá asi %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n entries, about %2 left</source>
        <translation>
            <numerusform>%1 z %n položky, zbývá asi %2</numerusform>
            <numerusform>%1 z %n položek, zbývá asi %2</numerusform>
            <numerusform>%1 z %n položek, zbývá asi %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Zastavit</translation>
    </message>
    <message>
        <source>%1 of 1 entry, held by the display for %2</source>
        <translation>%1 z 1 položky, displej drží linku už %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n entries, held by the display for %2</source>
        <translation>
            <numerusform>%1 z %n položky, displej drží linku už %2</numerusform>
            <numerusform>%1 z %n položek, displej drží linku už %2</numerusform>
            <numerusform>%1 z %n položek, displej drží linku už %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Send failed after %1 of 1 entry at %2.</source>
        <translation>Odeslání selhalo po %1 z 1 položky v %2.</translation>
    </message>
    <message numerus="yes">
        <source>Send failed after %1 of %n entries at %2.</source>
        <translation>
            <numerusform>Odeslání selhalo po %1 z %n položky v %2.</numerusform>
            <numerusform>Odeslání selhalo po %1 z %n položek v %2.</numerusform>
            <numerusform>Odeslání selhalo po %1 z %n položek v %2.</numerusform>
        </translation>
    </message>
    <message>
        <source>Sent 1 entry to %1 at %2 (%3).</source>
        <translation>Odeslána 1 položka na %1 v %2 (%3).</translation>
    </message>
    <message numerus="yes">
        <source>Sent %n entries to %1 at %2 (%3).</source>
        <translation>
            <numerusform>Odeslána %n položka na %1 v %2 (%3).</numerusform>
            <numerusform>Odeslány %n položky na %1 v %2 (%3).</numerusform>
            <numerusform>Odesláno %n položek na %1 v %2 (%3).</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopped after 0 of 1 entry at %1; the display has an empty programme.</source>
        <translation>Zastaveno po 0 z 1 položky v %1; displej má prázdný program.</translation>
    </message>
    <message numerus="yes">
        <source>Stopped after 0 of %n entries at %1; the display has an empty programme.</source>
        <translation>
            <numerusform>Zastaveno po 0 z %n položky v %1; displej má prázdný program.</numerusform>
            <numerusform>Zastaveno po 0 z %n položek v %1; displej má prázdný program.</numerusform>
            <numerusform>Zastaveno po 0 z %n položek v %1; displej má prázdný program.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stopped after 1 of %n entries at %1; the display has that one.</source>
        <translation>
            <numerusform>Zastaveno po 1 z %n položky v %1; displej má tu jednu.</numerusform>
            <numerusform>Zastaveno po 1 z %n položek v %1; displej má tu jednu.</numerusform>
            <numerusform>Zastaveno po 1 z %n položek v %1; displej má tu jednu.</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopped after %1 of %2 entries at %3; the display has those %1.</source>
        <translation>Zastaveno po %1 z %2 položek v %3; displej má těchto %1.</translation>
    </message>
    <message>
        <source>Stopped at once after %1 of 1 entry at %2, while the display held the line; the end byte was not sent.</source>
        <translation>Zastaveno ihned po %1 z 1 položky v %2, zatímco displej držel linku; koncový bajt nebyl odeslán.</translation>
    </message>
    <message numerus="yes">
        <source>Stopped at once after %1 of %n entries at %2, while the display held the line; the end byte was not sent.</source>
        <translation>
            <numerusform>Zastaveno ihned po %1 z %n položky v %2, zatímco displej držel linku; koncový bajt nebyl odeslán.</numerusform>
            <numerusform>Zastaveno ihned po %1 z %n položek v %2, zatímco displej držel linku; koncový bajt nebyl odeslán.</numerusform>
            <numerusform>Zastaveno ihned po %1 z %n položek v %2, zatímco displej držel linku; koncový bajt nebyl odeslán.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>zelta::SerialErrors</name>
    <message>
        <source>add yourself to the group %1, then log out and in again.</source>
        <translation>přidejte se do skupiny %1, pak se odhlaste a znovu přihlaste.</translation>
    </message>
    <message>
        <source>is the adapter plugged in?</source>
        <translation>je adaptér zapojený?</translation>
    </message>
    <message>
        <source>the adapter was unplugged or the cable pulled.</source>
        <translation>adaptér byl odpojen nebo kabel vytažen.</translation>
    </message>
    <message>
        <source>another program has the port open.</source>
        <translation>port má otevřený jiný program.</translation>
    </message>
    <message>
        <source>the port is closed: tick Connected, then send again.</source>
        <translation>port je zavřený: zaškrtněte Připojeno a odešlete znovu.</translation>
    </message>
    <message>
        <source>this is not a serial port: pick another.</source>
        <translation>toto není sériový port: vyberte jiný.</translation>
    </message>
    <message>
        <source>the device does not take the display&apos;s line settings: is it a serial port?</source>
        <translation>zařízení nepřijímá nastavení linky displeje: je to sériový port?</translation>
    </message>
    <message>
        <source>The display held the line (XOFF) for %1 seconds.</source>
        <translation>Displej držel linku (XOFF) %1 sekund.</translation>
    </message>
    <message>
        <source>%1: check the port and the cable, then try again.</source>
        <translation>%1: zkontrolujte port a kabel a zkuste to znovu.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>zelta::Shortcuts</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Add item</source>
        <translation>Přidat položku</translation>
    </message>
    <message>
        <source>Delete item</source>
        <translation>Smazat položku</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Posunout nahoru</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Posunout dolů</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Odeslat</translation>
    </message>
    <message>
        <source>Send the playlist to the display</source>
        <translation>Odeslat seznam zpráv na displej</translation>
    </message>
</context>
<context>
    <name>zelta::SignRecord</name>
    <message>
        <source>a send was interrupted</source>
        <translation>odesílání bylo přerušeno</translation>
    </message>
    <message>
        <source>nothing was sent yet</source>
        <translation>zatím nic nebylo odesláno</translation>
    </message>
    <message>
        <source>only the schedule&apos;s sends were recorded then</source>
        <translation>tehdy se zaznamenávalo jen odesílání podle rozvrhu</translation>
    </message>
</context>
<context>
    <name>zelta::SignSend</name>
    <message>
        <source>%1 is held by another sender</source>
        <translation>%1 drží jiný odesílatel</translation>
    </message>
</context>
<context>
    <name>zelta::SignStatus</name>
    <message>
        <source>sent from the window</source>
        <translation>odesláno z okna</translation>
    </message>
    <message>
        <source>sent by zeltactl</source>
        <translation>odesláno programem zeltactl</translation>
    </message>
    <message>
        <source>sent by the schedule</source>
        <translation>odesláno podle rozvrhu</translation>
    </message>
    <message>
        <source>sent as an urgent message</source>
        <translation>odesláno jako naléhavá zpráva</translation>
    </message>
    <message>
        <source>sent over MQTT</source>
        <translation>odesláno přes MQTT</translation>
    </message>
    <message>
        <source>1 entry</source>
        <translation>1 položka</translation>
    </message>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n položka</numerusform>
            <numerusform>%n položky</numerusform>
            <numerusform>%n položek</numerusform>
        </translation>
    </message>
    <message>
        <source>entries without a file</source>
        <translation>položky bez souboru</translation>
    </message>
    <message>
        <source>shows %1 (%2) since %3, %4</source>
        <translation>zobrazuje %1 (%2) od %3, %4</translation>
    </message>
    <message>
        <source>incomplete, %1 of 1 entry at %2 (%3)</source>
        <translation>neúplné, %1 z 1 položky v %2 (%3)</translation>
    </message>
    <message numerus="yes">
        <source>incomplete, %1 of %n entries at %2 (%3)</source>
        <translation>
            <numerusform>neúplné, %1 z %n položky v %2 (%3)</numerusform>
            <numerusform>neúplné, %1 z %n položek v %2 (%3)</numerusform>
            <numerusform>neúplné, %1 z %n položek v %2 (%3)</numerusform>
        </translation>
    </message>
    <message>
        <source>unknown (%1)</source>
        <translation>neznámé (%1)</translation>
    </message>
    <message>
        <source>; the last send at %1 failed: %2</source>
        <translation>; poslední odesílání v %1 selhalo: %2</translation>
    </message>
    <message>
        <source>; the schedule sends %1 at its next run</source>
        <translation>; rozvrh odešle %1 při příštím spuštění</translation>
    </message>
    <message>
        <source>; the schedule sends %1 again at its next run</source>
        <translation>; rozvrh odešle %1 znovu při příštím spuštění</translation>
    </message>
    <message>
        <source>; next: nothing at %1</source>
        <translation>; dále: nic v %1</translation>
    </message>
    <message>
        <source>; next: %1 at %2</source>
        <translation>; dále: %1 v %2</translation>
    </message>
</context>
<context>
    <name>zelta::Signs</name>
    <message>
        <source>a sign needs a name</source>
        <translation>tabule potřebuje název</translation>
    </message>
    <message>
        <source>a sign&apos;s name is at most %1 bytes long</source>
        <translation>název tabule má nejvýše %1 bajtů</translation>
    </message>
    <message>
        <source>a sign&apos;s name cannot hold control characters</source>
        <translation>název tabule nesmí obsahovat řídicí znaky</translation>
    </message>
    <message>
        <source>a sign&apos;s name must be valid UTF-8 text</source>
        <translation>název tabule musí být platný text UTF-8</translation>
    </message>
    <message>
        <source>a sign&apos;s name cannot begin or end with a blank</source>
        <translation>název tabule nesmí začínat ani končit mezerou</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, řádek %2: %3</translation>
    </message>
    <message>
        <source>[%1] is no [sign]</source>
        <translation>[%1] není [sign]</translation>
    </message>
    <message>
        <source>a sign without a name</source>
        <translation>tabule bez názvu</translation>
    </message>
    <message>
        <source>the sign %1 has no port</source>
        <translation>tabule %1 nemá port</translation>
    </message>
    <message>
        <source>the sign %1: %2</source>
        <translation>tabule %1: %2</translation>
    </message>
    <message>
        <source>a second sign named %1</source>
        <translation>druhá tabule s názvem %1</translation>
    </message>
    <message>
        <source>a sign named %1 exists already in %2</source>
        <translation>tabule s názvem %1 už v %2 je</translation>
    </message>
    <message>
        <source>no sign named %1 in %2</source>
        <translation>v %2 není tabule s názvem %1</translation>
    </message>
    <message>
        <source>%1 is left as it is, since it has lines that cannot be read (%2): mend them first</source>
        <translation>%1 zůstává beze změny, protože má řádky, které nelze přečíst (%2): nejprve je opravte</translation>
    </message>
    <message>
        <source>the sign %1 has the same port as %2 (%3): only one of them can be sent to at a time</source>
        <translation>tabule %1 má stejný port jako %2 (%3): odesílat lze vždy jen na jednu z nich</translation>
    </message>
</context>
<context>
    <name>zelta::SignsDialog</name>
    <message>
        <source>Signs</source>
        <translation>Tabule</translation>
    </message>
    <message>
        <source>A serial port, a device path, or a device server: rfc2217://HOST:PORT or tcp://HOST:PORT</source>
        <translation>Sériový port, cesta k zařízení nebo převodník v síti: rfc2217://HOSTITEL:PORT nebo tcp://HOSTITEL:PORT</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Přidat</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Odebrat</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Vyzkoušet</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Název:</translation>
    </message>
    <message>
        <source>&amp;Port or address:</source>
        <translation>Po&amp;rt nebo adresa:</translation>
    </message>
    <message>
        <source>New sign</source>
        <translation>Nová tabule</translation>
    </message>
    <message>
        <source>New sign %1</source>
        <translation>Nová tabule %1</translation>
    </message>
    <message>
        <source>%1 – %2 (the machine&apos;s)</source>
        <translation>%1 – %2 (celého počítače)</translation>
    </message>
    <message>
        <source>Testing %1...</source>
        <translation>Zkouším %1...</translation>
    </message>
    <message>
        <source>%1: opened and closed again: the port answers.</source>
        <translation>%1: otevřen a opět zavřen: port odpovídá.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: this window holds the port (Connected); untick Connected to test it here.</source>
        <translation>%1: port drží toto okno (Připojeno); pro test zde zrušte Připojeno.</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Upozornění: %1</translation>
    </message>
    <message>
        <source>%1 was changed by another program while this dialog was open. Nothing was saved, and your changes are still here: press OK again to write them over the other program&apos;s.</source>
        <translation>%1 změnil jiný program, zatímco byl tento dialog otevřený. Nic nebylo uloženo a vaše změny tu stále jsou: dalším stiskem OK jimi přepíšete změny druhého programu.</translation>
    </message>
</context>
<context>
    <name>zelta::SignsMenu</name>
    <message>
        <source>There are no signs yet: name them with Signs &gt; Signs...</source>
        <translation>Zatím nejsou žádné tabule: pojmenujte je v nabídce Tabule &gt; Tabule...</translation>
    </message>
</context>
<context>
    <name>zelta::SystemErrors</name>
    <message>
        <source>Unknown error</source>
        <translation>Neznámá chyba</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Operace není povolena</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Soubor nebo adresář neexistuje</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Chyba vstupu/výstupu</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Takové zařízení nebo adresa neexistuje</translation>
    </message>
    <message>
        <source>Bad file descriptor</source>
        <translation>Chybný popisovač souboru</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>Prostředek je dočasně nepřístupný</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Nelze alokovat paměť</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Přístup odmítnut</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Zařízení nebo prostředek je zaneprázdněn</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Soubor již existuje</translation>
    </message>
    <message>
        <source>Invalid cross-device link</source>
        <translation>Neplatný odkaz mezi zařízeními</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>Takové zařízení neexistuje</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Není adresářem</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Je adresářem</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>Nepřípustný argument</translation>
    </message>
    <message>
        <source>Inappropriate ioctl for device</source>
        <translation>Nevhodné ioctl pro zařízení</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Soubor je příliš velký</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Na zařízení není volné místo</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Systém souborů je pouze pro čtení</translation>
    </message>
    <message>
        <source>Too many links</source>
        <translation>Příliš mnoho odkazů</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Jméno souboru je příliš dlouhé</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Příliš mnoho úrovní symbolických odkazů</translation>
    </message>
    <message>
        <source>Connection timed out</source>
        <translation>Časový limit pro připojení vypršel</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Disková kvóta překročena</translation>
    </message>
</context>
<context>
    <name>zelta::UndoHistory</name>
    <message>
        <source>Speed</source>
        <translation>rychlost</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>doba</translation>
    </message>
    <message>
        <source>Blink</source>
        <translation>blikání</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>režim</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>přidání</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>přesun</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>smazání</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>text</translation>
    </message>
</context>
<context>
    <name>zelta::Urgent</name>
    <message>
        <source>; urgent message until %1, then the schedule</source>
        <translation>; naléhavá zpráva do %1, pak podle rozvrhu</translation>
    </message>
    <message>
        <source>Unable to make the folder %1</source>
        <translation>Nelze vytvořit složku %1</translation>
    </message>
    <message>
        <source>the end has passed already</source>
        <translation>konec už uplynul</translation>
    </message>
    <message>
        <source>the end is more than 7 days ahead</source>
        <translation>konec je víc než 7 dní dopředu</translation>
    </message>
    <message>
        <source>no schedule is installed</source>
        <translation>není nainstalován žádný rozvrh</translation>
    </message>
    <message>
        <source>zeltactl was not found beside the program or on PATH</source>
        <translation>zeltactl nebyl nalezen vedle programu ani v PATH</translation>
    </message>
    <message>
        <source>nothing will end this message unattended; end it with: %1</source>
        <translation>tuto zprávu bez obsluhy nic neukončí; ukončete ji příkazem: %1</translation>
    </message>
    <message>
        <source>nothing will end these messages unattended; end them with: %1</source>
        <translation>tyto zprávy bez obsluhy nic neukončí; ukončete je příkazem: %1</translation>
    </message>
    <message>
        <source>no schedule is installed (&apos;%1&apos;): %2</source>
        <translation>není nainstalován žádný rozvrh („%1“): %2</translation>
    </message>
    <message>
        <source>urgent message until %1</source>
        <translation>naléhavá zpráva do %1</translation>
    </message>
    <message>
        <source>cannot send the urgent message: %1; the schedule sends it again until %2</source>
        <translation>naléhavou zprávu nelze odeslat: %1; rozvrh ji bude odesílat znovu až do %2</translation>
    </message>
    <message>
        <source>no urgent message</source>
        <translation>žádná naléhavá zpráva</translation>
    </message>
    <message>
        <source>urgent message ended</source>
        <translation>naléhavá zpráva ukončena</translation>
    </message>
    <message>
        <source>no sign named &quot;%1&quot;</source>
        <translation>žádná tabule se nejmenuje „%1“</translation>
    </message>
</context>
<context>
    <name>zelta::UrgentDialog</name>
    <message>
        <source>Urgent Message</source>
        <translation>Naléhavá zpráva</translation>
    </message>
    <message>
        <source>Each line an entry</source>
        <translation>Každý řádek jedna položka</translation>
    </message>
    <message>
        <source>&amp;Text:</source>
        <translation>&amp;Text:</translation>
    </message>
    <message>
        <source>&amp;All signs</source>
        <translation>&amp;Všechny tabule</translation>
    </message>
    <message>
        <source>Signs:</source>
        <translation>Tabule:</translation>
    </message>
    <message>
        <source>15 min</source>
        <translation>15 min</translation>
    </message>
    <message>
        <source>30 min</source>
        <translation>30 min</translation>
    </message>
    <message>
        <source>1 h</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>2 h</source>
        <translation>2 h</translation>
    </message>
    <message>
        <source>4 h</source>
        <translation>4 h</translation>
    </message>
    <message>
        <source>until a time</source>
        <translation>do času</translation>
    </message>
    <message>
        <source>until a date and time</source>
        <translation>do data a času</translation>
    </message>
    <message>
        <source>&amp;How long:</source>
        <translation>&amp;Jak dlouho:</translation>
    </message>
    <message>
        <source>U&amp;ntil:</source>
        <translation>Do ča&amp;su:</translation>
    </message>
    <message>
        <source>Until &amp;date:</source>
        <translation>Do &amp;data:</translation>
    </message>
    <message>
        <source>S&amp;end</source>
        <translation>&amp;Odeslat</translation>
    </message>
    <message>
        <source>Tick the signs that show the message.</source>
        <translation>Zaškrtněte tabule, které mají zprávu ukázat.</translation>
    </message>
    <message>
        <source>Write the message: each line an entry.</source>
        <translation>Napište zprávu: každý řádek jedna položka.</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Odesílání...</translation>
    </message>
    <message>
        <source>Sent: every sign shows the message.</source>
        <translation>Odesláno: zprávu ukazují všechny tabule.</translation>
    </message>
    <message>
        <source>A sign&apos;s port is held by another sender: the schedule sends the message again until its end.</source>
        <translation>Port tabule drží jiný odesílatel: rozvrh zprávu pošle znovu až do jejího konce.</translation>
    </message>
    <message>
        <source>Not every sign got the message.</source>
        <translation>Zprávu nedostaly všechny tabule.</translation>
    </message>
    <message>
        <source>Not sent: a text would still break the programme on the display.</source>
        <translation>Neodesláno: text by i tak rozbil program na displeji.</translation>
    </message>
    <message>
        <source>Nothing will end this message unattended: the schedule does not run unattended (File &gt; Schedule..., Run unattended). End it with End Now in Signs &gt; Now on the Signs.</source>
        <translation>Tuto zprávu bez obsluhy nic neukončí: rozvrh neběží bez obsluhy (Soubor &gt; Rozvrh..., Běžet bez obsluhy). Ukončete ji tlačítkem Ukončit nyní v Tabule &gt; Nyní na tabulích.</translation>
    </message>
    <message>
        <source>Nothing will end these messages unattended: the schedule does not run unattended (File &gt; Schedule..., Run unattended). End them with End Now in Signs &gt; Now on the Signs.</source>
        <translation>Tyto zprávy bez obsluhy nic neukončí: rozvrh neběží bez obsluhy (Soubor &gt; Rozvrh..., Běžet bez obsluhy). Ukončete je tlačítkem Ukončit nyní v Tabule &gt; Nyní na tabulích.</translation>
    </message>
</context>
<context>
    <name>zelta::WeekPicture</name>
    <message>
        <source>+%1 more</source>
        <translation>+%1 další</translation>
    </message>
    <message>
        <source>Nothing is sent</source>
        <translation>Nic se neposílá</translation>
    </message>
    <message>
        <source>Default: %1</source>
        <translation>Výchozí: %1</translation>
    </message>
    <message>
        <source>Rule %1: %2 %3-%4</source>
        <translation>Pravidlo %1: %2 %3–%4</translation>
    </message>
    <message>
        <source>Default for every sign: %1</source>
        <translation>Výchozí pro všechny tabule: %1</translation>
    </message>
    <message>
        <source>Rule for every sign: %1 %2-%3</source>
        <translation>Pravidlo pro všechny tabule: %1 %2–%3</translation>
    </message>
    <message>
        <source>%1 (default)</source>
        <translation>%1 (výchozí)</translation>
    </message>
    <message>
        <source>Urgent message until %1</source>
        <translation>Naléhavá zpráva do %1</translation>
    </message>
    <message>
        <source>%1, until %2</source>
        <comment>an urgent message&apos;s first text and its end</comment>
        <translation>%1, do %2</translation>
    </message>
    <message>
        <source>until %1</source>
        <comment>an urgent message&apos;s end</comment>
        <translation>do %1</translation>
    </message>
</context>
<context>
    <name>zelta::PortChooser</name>
    <message>
        <source>%1 (not present)</source>
        <translation>%1 (není k dispozici)</translation>
    </message>
</context>
<context>
    <name>zelta::WeekBar</name>
    <message>
        <source>Toda&amp;y</source>
        <translation>&amp;Zpět na dnešek</translation>
    </message>
    <message>
        <source>&amp;Week from:</source>
        <translation>Týden od d&amp;ata:</translation>
    </message>
    <message>
        <source>Ne&amp;xt week &gt;</source>
        <translation>Da&amp;lší týden &gt;</translation>
    </message>
    <message>
        <source>&lt; Pre&amp;vious week</source>
        <translation>&lt; Předc&amp;hozí týden</translation>
    </message>
</context>
<context>
    <name>zelta::DayWords</name>
    <message>
        <source>MM-dd</source>
        <comment>a date every year</comment>
        <translation>d. M.</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <comment>a date</comment>
        <translation>d. M. yyyy</translation>
    </message>
    <message>
        <source>..</source>
        <comment>between the first and last date</comment>
        <translation>–</translation>
    </message>
    <message>
        <source>-</source>
        <comment>between the first and last day of a run</comment>
        <translation>–</translation>
    </message>
    <message>
        <source>daily</source>
        <translation>denně</translation>
    </message>
    <message>
        <source>sun</source>
        <translation>ne</translation>
    </message>
    <message>
        <source>sat</source>
        <translation>so</translation>
    </message>
    <message>
        <source>fri</source>
        <translation>pá</translation>
    </message>
    <message>
        <source>thu</source>
        <translation>čt</translation>
    </message>
    <message>
        <source>wed</source>
        <translation>st</translation>
    </message>
    <message>
        <source>tue</source>
        <translation>út</translation>
    </message>
    <message>
        <source>mon</source>
        <translation>po</translation>
    </message>
</context>
<context>
    <name>zelta::Apply</name>
    <message>
        <source>the sign shows entries without a file</source>
        <translation>tabule ukazuje položky bez souboru</translation>
    </message>
    <message>
        <source>the sign shows another version of %1, sent by %2</source>
        <translation>tabule ukazuje jinou verzi %1, poslal %2</translation>
    </message>
    <message>
        <source>the sign shows %1, sent by %2</source>
        <translation>tabule ukazuje %1, poslal %2</translation>
    </message>
    <message>
        <source>its last send was incomplete</source>
        <translation>její poslední odeslání nebylo úplné</translation>
    </message>
    <message>
        <source>what the sign shows is unknown: %1</source>
        <translation>co tabule ukazuje, není známo: %1</translation>
    </message>
    <message>
        <source>cannot send the urgent message: Unable to read %1</source>
        <translation>naléhavou zprávu nelze odeslat: nelze přečíst %1</translation>
    </message>
    <message>
        <source>cannot send the urgent message: %1</source>
        <translation>naléhavou zprávu nelze odeslat: %1</translation>
    </message>
    <message>
        <source>urgent message until %1</source>
        <translation>naléhavá zpráva do %1</translation>
    </message>
    <message>
        <source>would send the urgent message again (until %1)</source>
        <translation>naléhavá zpráva by byla odeslána znovu (do %1)</translation>
    </message>
    <message>
        <source>nothing due</source>
        <translation>nic není na řadě</translation>
    </message>
    <message>
        <source>cannot send %1: Unable to read %2: %3</source>
        <translation>%1 nelze odeslat: nelze přečíst %2: %3</translation>
    </message>
    <message>
        <source>cannot send %1: %2</source>
        <translation>%1 nelze odeslat: %2</translation>
    </message>
    <message>
        <source>%1 would not be sent: its texts break the programme (add the rule with --fit or --as-is)</source>
        <translation>%1 by nebyl odeslán: jeho texty rozbíjejí program (přidejte pravidlo s --fit nebo --as-is)</translation>
    </message>
    <message>
        <source>%1 not sent: its texts break the programme (add the rule with --fit or --as-is)</source>
        <translation>%1 nebyl odeslán: jeho texty rozbíjejí program (přidejte pravidlo s --fit nebo --as-is)</translation>
    </message>
    <message>
        <source>already showing %1</source>
        <translation>již ukazuje %1</translation>
    </message>
    <message>
        <source>rule %1</source>
        <translation>pravidlo %1</translation>
    </message>
    <message>
        <source>the default</source>
        <translation>výchozí seznam</translation>
    </message>
    <message>
        <source>would send %1 (%2 is due; %3)</source>
        <translation>odeslal by %1 (na řadě je %2; %3)</translation>
    </message>
    <message>
        <source>port busy: %1 is held by another program; the schedule tries again</source>
        <translation>port je obsazen: %1 drží jiný program; rozvrh to zkusí znovu</translation>
    </message>
    <message>
        <source>sent the urgent message again (until %1)</source>
        <translation>naléhavá zpráva odeslána znovu (do %1)</translation>
    </message>
    <message>
        <source>sent %1 (1 entry)</source>
        <translation>odesláno %1 (1 položka)</translation>
    </message>
    <message numerus="yes">
        <source>sent %1 (%n entries)</source>
        <translation>
            <numerusform>odesláno %1 (%n položka)</numerusform>
            <numerusform>odesláno %1 (%n položky)</numerusform>
            <numerusform>odesláno %1 (%n položek)</numerusform>
        </translation>
    </message>
</context>
</TS>
