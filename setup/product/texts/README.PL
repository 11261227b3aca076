Orvek Nodewarden 3.0

Nodewarden to konsola do administrowania serwerami plików: kord to konsola, pelto - zdalna
konsola serwera, kordtask wykonuje plik zadań na wskazanych serwerach.

Strony narzędzi (Scheduler, Console Extender, Antivirus) znajdują się w folderze tools;
konsola instaluje ich agentów na serwerze przy pierwszym otwarciu strony na tym serwerze.

Nodewarden uruchamia się z folderu menu "Orvek Nodewarden". Usunięcie programu usuwa wszystko,
co ten instalator umieścił na komputerze.
