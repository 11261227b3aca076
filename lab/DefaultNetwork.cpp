/*
 * Fills a lab through the Builder with one company: a directory tree, three servers, an agent
 * module, stations at work and the workstation's own connections. buildDefaultNetwork starts with
 * the tree, because the servers name its containers as bindery contexts and the later steps name
 * servers and users made before them. Within the tree step, addStaff creates the people and
 * returns their names by department, and the groups are made from those lists. Nothing here is
 * random or read from the clock: the made-up people derive from a running number, so each build
 * asks the Builder for the same content.
 */
#include "lab/DefaultNetwork.h"

#include "lab/Builder.h"
#include "lab/agents/Cs3Agent.h"

#include <QtCore/QSet>
#include <array>
#include <nwclient/Bindery.h>

// The content of the default network, in one place so that it reads as a description of the
// company and can grow with the lab (volumes come later).

namespace lab {

namespace {

// Only the tree's name comes from here. The organisation is written out as O=ORVEK in each object
// name, so changing this constant does not rename it. It is set up during static initialisation,
// so buildDefaultNetwork must not be called from another source file's static initialisers.
const QString Tree = QStringLiteral("ORVEK");

// The strings are read through QLatin1String, one character per byte. Keep the entries to plain
// ASCII: an accented letter in a UTF-8 source would come out as two characters.
struct Person
{
    const char *cn;
    const char *given;
    const char *surname;
    const char *title;
    const char *phone;
};

// The people the administrator knows by name.
constexpr Person HeadOffice[] = {
    {"AHOLM", "Anna", "Holm", "Managing Director", "+358 9 4250 100"},
    {"MVIRTA", "Mikko", "Virta", "IT Manager", "+358 9 4250 120"},
    {"KLINDQVIST", "Kirsi", "Lindqvist", "Finance Controller", "+358 9 4250 130"},
    {"PNIEMI", "Pekka", "Niemi", "Office Manager", "+358 9 4250 110"},
};
// The cn values of these tables are written out again in addTree (MANAGEMENT, HELPDESK) and
// addStations, so a person renamed or removed here must be changed there too.
constexpr Person Sales[] = {
    {"TSAARI", "Tiina", "Saari", "Sales Director", "+358 9 4250 200"},
    {"JKOSKI", "Juha", "Koski", "Account Manager", "+358 9 4250 210"},
    {"ELAHTI", "Eeva", "Lahti", "Account Manager", "+358 9 4250 211"},
};
constexpr Person LabStaff[] = {
    {"OLEHTO", "Olli", "Lehto", "Test Engineer", "+358 9 4250 300"},
    {"SHEIKKINEN", "Sanna", "Heikkinen", "Lab Engineer", "+358 9 4250 301"},
};

// Everyone else is made up from these, the same way every time.
constexpr std::array GivenNames = {
    "Aino",  "Antti", "Elina",  "Hannu", "Heidi", "Ilkka", "Jari",   "Johanna", "Kalle", "Katja",
    "Lauri", "Leena", "Markku", "Minna", "Niko",  "Noora", "Oskari", "Paula",   "Reijo", "Riikka",
    "Sami",  "Satu",  "Teemu",  "Tuula", "Ville", "Veera", "Arto",   "Marja",   "Timo",  "Helena"};
// addStaff steps through this table by 7 and divides by a literal 25, the number of entries here.
// As 7 shares no factor with 25, each run of 25 serials starting at a multiple of 25 picks every
// surname once. Adding or removing a name means choosing both numbers again.
constexpr std::array Surnames = {"Aalto",       "Hakala",   "Halonen",   "Hiltunen", "Jokinen",
                                 "Karjalainen", "Kettunen", "Korhonen",  "Laine",    "Laitinen",
                                 "Leinonen",    "Mattila",  "Miettinen", "Nieminen", "Ojala",
                                 "Peltonen",    "Rantanen", "Salminen",  "Toivonen", "Turunen",
                                 "Vainio",      "Virtanen", "Heinonen",  "Koskinen", "Lindholm"};
constexpr std::array Titles = {"Clerk",      "Sales Assistant", "Accountant",  "Engineer",
                               "Technician", "Designer",        "Coordinator", "Analyst"};

// One organisational unit under O=ORVEK and how many people addStaff makes up for it.
struct Department
{
    const char *ou;
    int staff; // made-up people besides the named ones
    // Put before the person's index to form the end of the phone number: prefix 14 and index 5
    // give 1405.
    int phonePrefix;
};
// The order matters: addStaff pairs the rows by index with its table of named people, and addTree
// takes rows 1 and 2 as the sales and lab teams. Each ou must also be in addTree's list of
// containers. Changing a staff count changes the people of the departments after it, since the
// serial runs on across them.
constexpr Department Departments[] = {{"HQ", 60, 14}, {"SALES", 130, 22}, {"LAB", 90, 33}};

// Builds the full name of an object in a department: "PS1" and "HQ" give CN=PS1.OU=HQ.O=ORVEK.
// Both values go into one arg call, so a percent sign in cn cannot be taken for a place marker.
QString dn(const QString &cn, const char *ou)
{
    return QStringLiteral("CN=%1.OU=%2.O=ORVEK").arg(cn, QLatin1String(ou));
}

// Creates the user first, because the attribute calls then refer to it by its full name. The full
// name attribute is put together from given name and surname, so the three agree.
void addPerson(Builder &b, const QString &name, const QString &given, const QString &surname,
               const QString &title, const QString &phone)
{
    b.user(Tree, name, QString::fromLatin1(DefaultStaffPassword));
    b.attribute(Tree, name, QStringLiteral("Given Name"), {given});
    b.attribute(Tree, name, QStringLiteral("Surname"), {surname});
    b.attribute(Tree, name, QStringLiteral("Full Name"), {given + u' ' + surname});
    b.attribute(Tree, name, QStringLiteral("Title"), {title});
    b.attribute(Tree, name, QStringLiteral("Telephone Number"), {phone}, 10);
}

// Adds the named people and the made-up staff of each department; answers everyone by
// department.
QList<QStringList> addStaff(Builder &b)
{
    QList<QStringList> byDepartment;
    // Begin and end pointers of the named people, one pair for each row of Departments in the same
    // order. A new department needs a pair here too, or named[d] reads past the array.
    const std::pair<const Person *, const Person *> named[] = {
        {std::begin(HeadOffice), std::end(HeadOffice)},
        {std::begin(Sales), std::end(Sales)},
        {std::begin(LabStaff), std::end(LabStaff)}};
    // Holds the short names given out in all departments, not just the current one, so a made-up
    // person's CN differs from all those before it even where the OU would already tell them
    // apart.
    QSet<QString> taken;
    // Not reset between departments: HQ uses 0 to 59, SALES 60 to 189 and LAB 190 to 279.
    // Restarting it would give each department the same people.
    int serial = 0;
    for (int d = 0; d < int(std::size(Departments)); ++d) {
        const Department &dep = Departments[d];
        QStringList people;
        // The named people come before the made-up ones of their department, so their short names
        // are already taken when the loop below picks its own.
        for (const Person *p = named[d].first; p != named[d].second; ++p) {
            const QString name = dn(QLatin1String(p->cn), dep.ou);
            addPerson(b, name, QLatin1String(p->given), QLatin1String(p->surname),
                      QLatin1String(p->title), QLatin1String(p->phone));
            taken.insert(QLatin1String(p->cn));
            people.append(name);
        }
        for (int i = 0; i < dep.staff; ++i, ++serial) {
            const QString given = QLatin1String(GivenNames[serial % GivenNames.size()]);
            // Serial 1 picks index 7, serial 24 index 168 % 25 = 18, and serial 25 index (175 + 1)
            // % 25 = 1 instead of 0. That extra step for every 25 serials matters: without it the
            // same given name and surname would meet again after 150 serials, the least common
            // multiple of 30 and 25.
            const QString surname =
                QLatin1String(Surnames[(serial * 7 + serial / 25) % Surnames.size()]);
            // Initial and surname in capitals, cut to eight characters before any number is added.
            const QString base = (given.left(1) + surname).toUpper().left(8);
            QString cn = base;
            // The first holder keeps the plain name, and later ones get 2, 3 and so on. An
            // eight-letter base thus becomes nine characters long.
            for (int n = 2; taken.contains(cn); ++n)
                cn = base + QString::number(n);
            taken.insert(cn);
            const QString name = dn(cn, dep.ou);
            // The index is padded to at least two digits, so HQ runs from 1400 to 1459. The width
            // is a minimum: index 100 in SALES gives 22100.
            addPerson(b, name, given, surname, QLatin1String(Titles[serial % Titles.size()]),
                      QStringLiteral("+358 9 4250 %1%2")
                          .arg(dep.phonePrefix)
                          .arg(i, 2, 10, QLatin1Char('0')));
            people.append(name);
        }
        byDepartment.append(people);
    }
    return byDepartment;
}

// Each object is created before a line that refers to it: containers before people, people before
// groups, servers before volumes, and queue, printer and print server in that order. Keep to this
// when adding objects.
void addTree(Builder &b)
{
    b.tree(Tree);
    b.defaultNameContext(Tree, QStringLiteral("O=ORVEK"));
    for (const char *ou : {"HQ", "SALES", "LAB"})
        b.container(Tree, QStringLiteral("OU=%1.O=ORVEK").arg(QLatin1String(ou)));

    const QString admin = QStringLiteral("CN=ADMIN.O=ORVEK");
    b.user(Tree, admin, QString::fromLatin1(DefaultAdminPassword));
    b.attribute(Tree, admin, QStringLiteral("Full Name"), {QStringLiteral("Administrator")});
    b.attribute(Tree, admin, QStringLiteral("Description"),
                {QStringLiteral("Administers the ORVEK tree")});

    const QList<QStringList> staff = addStaff(b);
    // Comes to 290 members: the administrator, 9 named people and 280 made-up ones.
    QStringList everyone{admin};
    for (const QStringList &people : staff)
        everyone += people;
    // Large enough that its members take more than one result buffer of the client.
    b.group(Tree, QStringLiteral("CN=STAFF.O=ORVEK"), everyone);
    b.attribute(Tree, QStringLiteral("CN=STAFF.O=ORVEK"), QStringLiteral("Description"),
                {QStringLiteral("Everyone at Orvek")});
    // Written out by hand because it crosses departments; the last member is in SALES, so its name
    // needs that OU.
    b.group(Tree, QStringLiteral("CN=MANAGEMENT.OU=HQ.O=ORVEK"),
            {dn("AHOLM", "HQ"), dn("MVIRTA", "HQ"), dn("KLINDQVIST", "HQ"), dn("TSAARI", "SALES")});
    // Index 1 is SALES and, below, index 2 is LAB, after the order of Departments.
    b.group(Tree, QStringLiteral("CN=SALESTEAM.OU=SALES.O=ORVEK"), staff.at(1));
    b.group(Tree, QStringLiteral("CN=LABTEAM.OU=LAB.O=ORVEK"), staff.at(2));

    const QString helpdesk = QStringLiteral("CN=HELPDESK.OU=HQ.O=ORVEK");
    b.object(Tree, helpdesk, QStringLiteral("Organizational Role"));
    b.dnAttribute(Tree, helpdesk, QStringLiteral("Role Occupant"),
                  {dn("MVIRTA", "HQ"), dn("PNIEMI", "HQ")});

    // Servers, their volumes and printing.
    const QString fs1 = QStringLiteral("CN=FS1.O=ORVEK");
    const QString fs2 = QStringLiteral("CN=FS2.OU=SALES.O=ORVEK");
    b.object(Tree, fs1, QStringLiteral("NCP Server"));
    // The same release as FS1 has in addServers, written there as major and minor; change both
    // together, and likewise for FS2.
    b.attribute(Tree, fs1, QStringLiteral("Version"), {QStringLiteral("NetWare 5.00[DS]")});
    b.dnAttribute(Tree, fs1, QStringLiteral("Operator"), {admin});
    b.object(Tree, fs2, QStringLiteral("NCP Server"));
    b.attribute(Tree, fs2, QStringLiteral("Version"), {QStringLiteral("NetWare 4.11[DS]")});
    b.dnAttribute(Tree, fs2, QStringLiteral("Operator"), {admin});
    const struct
    {
        const char *name;
        // Refers to fs1 or fs2 above instead of copying the name, so the table must not outlive
        // those two variables.
        const QString &host;
        const char *resource;
    } volumes[] = {{"CN=FS1_SYS.O=ORVEK", fs1, "SYS"},
                   {"CN=FS1_DATA.O=ORVEK", fs1, "DATA"},
                   {"CN=FS2_SYS.OU=SALES.O=ORVEK", fs2, "SYS"},
                   {"CN=FS2_DATA.OU=SALES.O=ORVEK", fs2, "DATA"}};
    for (const auto &v : volumes) {
        const QString name = QLatin1String(v.name);
        b.object(Tree, name, QStringLiteral("Volume"));
        b.dnAttribute(Tree, name, QStringLiteral("Host Server"), {v.host});
        b.attribute(Tree, name, QStringLiteral("Host Resource Name"), {QLatin1String(v.resource)});
    }

    const QString queue = QStringLiteral("CN=LASER1_Q.OU=HQ.O=ORVEK");
    const QString printer = QStringLiteral("CN=LASER1.OU=HQ.O=ORVEK");
    const QString printServer = QStringLiteral("CN=PS1.OU=HQ.O=ORVEK");
    b.object(Tree, queue, QStringLiteral("Queue"));
    // Starts with the name of the volume's object, FS1_SYS, not the server's own volume name SYS;
    // the Directory Map's path below does the same with FS1_DATA.
    b.attribute(Tree, queue, QStringLiteral("Queue Directory"),
                {QStringLiteral("FS1_SYS:QUEUES\\LASER1.QDR")});
    b.object(Tree, printer, QStringLiteral("Printer"));
    b.attribute(Tree, printer, QStringLiteral("Description"),
                {QStringLiteral("Laser printer, second floor")});
    b.dnAttribute(Tree, printer, QStringLiteral("Queue"), {queue});
    b.object(Tree, printServer, QStringLiteral("Print Server"));
    b.dnAttribute(Tree, printServer, QStringLiteral("Printer"), {printer});

    const QString profile = QStringLiteral("CN=STAFFPROFILE.O=ORVEK");
    b.object(Tree, profile, QStringLiteral("Profile"));
    b.attribute(Tree, profile, QStringLiteral("Login Script"),
                {QStringLiteral("MAP ROOT H:=FS1/DATA:HOME\\%LOGIN_NAME\r\n"
                                "MAP INS S1:=FS1/SYS:PUBLIC\r\n")},
                9);
    const QString apps = QStringLiteral("CN=APPS.O=ORVEK");
    b.object(Tree, apps, QStringLiteral("Directory Map"));
    b.attribute(Tree, apps, QStringLiteral("Path"), {QStringLiteral("FS1_DATA:APPS")}, 15);
    b.object(Tree, QStringLiteral("CN=WS-ADMIN.OU=HQ.O=ORVEK"), QStringLiteral("Computer"));
}

// FS1 and FS2 belong to the tree and take an OU made by addTree as bindery context. LEGACY has
// neither, so it gets its own supervisor password and its own users and group; those are added
// after b.server, as they name the server.
void addServers(Builder &b)
{
    ServerSettings fs1;
    fs1.name = QStringLiteral("FS1");
    fs1.major = 5;
    fs1.minor = 0;
    fs1.tree = Tree;
    fs1.binderyContext = QStringLiteral("OU=HQ.O=ORVEK");
    fs1.serial = 31704215;
    fs1.licensedConnections = 250;

    ServerSettings fs2;
    fs2.name = QStringLiteral("FS2");
    fs2.major = 4;
    fs2.minor = 11;
    fs2.tree = Tree;
    fs2.binderyContext = QStringLiteral("OU=SALES.O=ORVEK");
    fs2.serial = 10427763;
    fs2.licensedConnections = 100;

    ServerSettings legacy;
    legacy.name = QStringLiteral("LEGACY");
    legacy.major = 3;
    legacy.minor = 12;
    legacy.serial = 5022314;
    legacy.licensedConnections = 50;
    legacy.supervisorPassword = QString::fromLatin1(DefaultAdminPassword);

    b.server(fs1);
    b.server(fs2);
    b.server(legacy);

    const QString staffPassword = QString::fromLatin1(DefaultStaffPassword);
    for (const char *user : {"KARI", "LIISA", "MATTI", "PRINTOP"})
        b.binderyObject(legacy.name, QLatin1String(user), nwc::ObjectTypeUser, staffPassword);
    b.binderyObject(legacy.name, QStringLiteral("ACCOUNTING"), nwc::ObjectTypeGroup);
}

// Other workstations already at work, so that the servers' connection lists are not empty.
// The suite's agents run on the 5.x server, their files dated as when they were installed; the
// 4.11 server has none, so that the console has a server to offer installing them on.
void addAgents(Builder &b)
{
    // A fixed time in UTC, so the file's date depends neither on the day of the build nor on the
    // machine's time zone.
    const QDateTime installed(QDate(2001, 2, 14), QTime(16, 5), Qt::UTC);
    const QString fs1 = QStringLiteral("FS1");
    for (const char *module : {agents::Cs3FileName}) {
        // The file is put on the server before the module of that name is loaded.
        b.moduleFile(fs1, QLatin1String(module), {}, installed);
        b.loadModule(fs1, QLatin1String(module));
    }
}

// Users of FS1 and FS2 are given by full directory name, the one on LEGACY by the plain bindery
// name that addServers created. The fourth FS1 station is given no user.
void addStations(Builder &b)
{
    b.station(QStringLiteral("FS1"), dn("AHOLM", "HQ"));
    b.station(QStringLiteral("FS1"), dn("MVIRTA", "HQ"));
    b.station(QStringLiteral("FS1"), dn("TSAARI", "SALES"));
    b.station(QStringLiteral("FS1"));
    b.station(QStringLiteral("FS2"), dn("JKOSKI", "SALES"));
    b.station(QStringLiteral("FS2"), dn("ELAHTI", "SALES"));
    b.station(QStringLiteral("LEGACY"), QStringLiteral("KARI"));
}

// ADMIN logs in to both servers of the tree, while LEGACY is only attached, with no login. The
// user's object lies directly in O=ORVEK, the default name context set in addTree.
void addWorkstation(Builder &b)
{
    const QString password = QString::fromLatin1(DefaultAdminPassword);
    b.login(LoginRequest{QStringLiteral("ADMIN"), password, QStringLiteral("FS1"), Tree});
    b.login(LoginRequest{QStringLiteral("ADMIN"), password, QStringLiteral("FS2"), Tree});
    b.attach(QStringLiteral("LEGACY"));
}

} // namespace

void buildDefaultNetwork(Builder &b)
{
    addTree(b);
    addServers(b);
    addAgents(b);
    addStations(b);
    addWorkstation(b);
}

} // namespace lab
