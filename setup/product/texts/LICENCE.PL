Orvek Nodewarden 3.0 - Umowa licencyjna

Orvek Software udziela Państwu prawa do instalowania i używania programu Orvek Nodewarden
na komputerach Państwa organizacji oraz do wykonywania jego kopii zapasowych.

Nie wolno sprzedawać, wynajmować ani wypożyczać oprogramowania ani przekazywać go osobom
trzecim, chyba że wraz z niniejszą umową.

Oprogramowanie jest dostarczane "takie, jakie jest", bez jakiejkolwiek gwarancji. Orvek
Software nie odpowiada za szkody wynikłe z jego używania lub niemożności jego używania.
