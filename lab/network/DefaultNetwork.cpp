/*
 * Fills an empty lab with one company's network: a directory tree with its staff, three servers
 * with volumes and files, agents, a scheduler, and the stations at work on them. Builder carries
 * out each step, and buildDefaultNetwork sets their order, because later steps look up what
 * earlier ones made: file owners need users, the server start needs module files, open files need
 * volumes. The parts share literal names and paths, such as O=ORVEK, DATA:USERS and the server
 * names, so a rename has to be made wherever they occur. Made-up people and stations come from
 * fixed arithmetic, and most dates count back from Builder::now().
 */
#include "lab/network/DefaultNetwork.h"

#include "lab/agents/Cs3Agent.h"
#include "lab/agents/Rc3Agent.h"
#include "lab/agents/RiboAgent.h"
#include "lab/agents/Std3Agent.h"
#include "lab/db/Sqlite.h"
#include "lab/network/Builder.h"
#include "lab/network/DefaultConsoles.h"
#include "lab/network/DefaultStatistics.h"
#include "lab/server/FileSystem.h"
#include "lab/server/ServerTime.h"
#include "lab/server/Servers.h"
#include "lab/server/Stations.h"

#include <QtCore/QSet>
#include <algorithm>
#include <array>
#include <nwclient/Bindery.h>

// The content of the default network, in one place so that it reads as a description of the
// company and can grow with the lab. What the servers' volumes hold is in DefaultVolumes below.

namespace lab::network {

namespace {

// Names the tree only. The organization in the objects' names is written out as O=ORVEK in dn()
// and in the literals, so a change here does not rename it.
const QString Tree = QStringLiteral("ORVEK");

// The texts are read as Latin-1 when the users are made, so keep them plain ASCII; other letters
// in a UTF-8 source would come out garbled.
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
// The lengths of these lists enter the arithmetic in addStaff: adding or moving one entry changes
// the names, and with them the login names, of people throughout the made-up staff.
constexpr std::array Surnames = {"Aalto",       "Hakala",   "Halonen",   "Hiltunen", "Jokinen",
                                 "Karjalainen", "Kettunen", "Korhonen",  "Laine",    "Laitinen",
                                 "Leinonen",    "Mattila",  "Miettinen", "Nieminen", "Ojala",
                                 "Peltonen",    "Rantanen", "Salminen",  "Toivonen", "Turunen",
                                 "Vainio",      "Virtanen", "Heinonen",  "Koskinen", "Lindholm"};
constexpr std::array Titles = {"Clerk",      "Sales Assistant", "Accountant",  "Engineer",
                               "Technician", "Designer",        "Coordinator", "Analyst"};

// The position of a department counts: addStaff pairs it with the list of named people at the same
// index, and addTree takes the sales and lab teams from the answer by index.
struct Department
{
    const char *ou;
    int staff; // made-up people besides the named ones
    // The first digits of the extension; the person's index follows with at least two digits. In
    // HQ, index 7 gives 1407, while index 129 in SALES gives 22129.
    int phonePrefix;
};
// 60, 130 and 90 make 280 made-up people. The containers themselves are made by a list of their
// own in addTree, so a new department has to be entered there too.
constexpr Department Departments[] = {{"HQ", 60, 14}, {"SALES", 130, 22}, {"LAB", 90, 33}};

// Serves groups as well as people: dn("MANAGEMENT", "HQ") gives CN=MANAGEMENT.OU=HQ.O=ORVEK.
QString dn(const QString &cn, const char *ou)
{
    return QStringLiteral("CN=%1.OU=%2.O=ORVEK").arg(cn, QLatin1String(ou));
}

// Makes the user first, because the attributes are then set on that object by name. The people of
// addStaff share one initial password; the leaver in addDeletedDrafts comes through here as well.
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
    // Has to keep the order of Departments, since both are read with the same index d.
    const std::pair<const Person *, const Person *> named[] = {
        {std::begin(HeadOffice), std::end(HeadOffice)},
        {std::begin(Sales), std::end(Sales)},
        {std::begin(LabStaff), std::end(LabStaff)}};
    // Kept across the departments, so that a made-up login name is unique in the tree and not just
    // in its own container.
    QSet<QString> taken;
    // Runs on from one department to the next, unlike i below, so that each department continues
    // the series of names instead of starting again with the same people.
    int serial = 0;
    for (int d = 0; d < int(std::size(Departments)); ++d) {
        const Department &dep = Departments[d];
        QStringList people;
        for (const Person *p = named[d].first; p != named[d].second; ++p) {
            const QString name = dn(QLatin1String(p->cn), dep.ou);
            addPerson(b, name, QLatin1String(p->given), QLatin1String(p->surname),
                      QLatin1String(p->title), QLatin1String(p->phone));
            // Within a department the named people are entered first, so that a made-up person
            // whose name would clash is the one to get a number.
            taken.insert(QLatin1String(p->cn));
            people.append(name);
        }
        for (int i = 0; i < dep.staff; ++i, ++serial) {
            const QString given = QLatin1String(GivenNames[serial % GivenNames.size()]);
            // 7 and 25 have no common factor, so 25 people in a row get 25 different surnames;
            // serial / 25 then shifts the series by one. Serial 1 takes surname 7, and serial 25
            // takes (175 + 1) % 25 = 1 where serial 0 took 0.
            const QString surname =
                QLatin1String(Surnames[(serial * 7 + serial / 25) % Surnames.size()]);
            // The first letter and the surname, cut to eight characters: A and Korhonen give
            // AKORHONE.
            const QString base = (given.left(1) + surname).toUpper().left(8);
            QString cn = base;
            // The number goes after the cut name, so a second AKORHONE becomes AKORHONE2, nine
            // characters long, and a third AKORHONE3.
            for (int n = 2; taken.contains(cn); ++n)
                cn = base + QString::number(n);
            taken.insert(cn);
            const QString name = dn(cn, dep.ou);
            addPerson(b, name, given, surname, QLatin1String(Titles[serial % Titles.size()]),
                      QStringLiteral("+358 9 4250 %1%2")
                          .arg(dep.phonePrefix)
                          .arg(i, 2, 10, QLatin1Char('0')));
            people.append(name);
        }
        byDepartment.append(people);
    }
    // Index 0 is HQ, 1 is SALES and 2 is LAB; within each list the named people come before the
    // made-up ones.
    return byDepartment;
}

// Every kind of container the console knows, aliases of a container and of a user, licensing
// and an application: no users, so that the staff and its simulation stay as they are.
void addMoreKinds(Builder &b, const QString &admin)
{
    // The containers go in before the printer and the role that lie in them.
    b.container(Tree, QStringLiteral("L=HELSINKI.C=FI"));
    b.container(Tree, QStringLiteral("O=ORVEK OY.C=FI"));
    b.object(Tree, QStringLiteral("CN=HKI-LASER.L=HELSINKI.C=FI"), QStringLiteral("Printer"));
    b.object(Tree, QStringLiteral("CN=SUPPORT.O=ORVEK OY.C=FI"),
             QStringLiteral("Organizational Role"));

    const QString product = QStringLiteral("CN=NETWARE 5 SERVER.O=ORVEK");
    b.object(Tree, product, QStringLiteral("NLS:Product Container"));
    // The certificate is named below the product container, so the container has to be made first.
    // The number is the serial that addServers gives FS1, and the 250 connections of the
    // description are FS1's licensedConnections; keep them in step.
    const QString certificate = QStringLiteral("CN=SN-31704215.") + product;
    b.object(Tree, certificate, QStringLiteral("NLS:License Certificate"));
    b.attribute(Tree, certificate, QStringLiteral("Description"),
                {QStringLiteral("FS1 server licence, 250 connections")});
    b.object(Tree, QStringLiteral("CN=NLS_LSP_FS1.O=ORVEK"), QStringLiteral("NLS:License Server"));

    const QString salesAlias = QStringLiteral("CN=MYYNTI.O=ORVEK");
    b.object(Tree, salesAlias, QStringLiteral("Alias"));
    // The target is set as a reference to an object, not as text. addTree has made the container
    // and the administrator before it calls this function, so both aliases point at something that
    // exists.
    b.dnAttribute(Tree, salesAlias, QStringLiteral("Aliased Object Name"),
                  {QStringLiteral("OU=SALES.O=ORVEK")});
    const QString adminAlias = QStringLiteral("CN=ADMINISTRATOR.O=ORVEK");
    b.object(Tree, adminAlias, QStringLiteral("Alias"));
    b.dnAttribute(Tree, adminAlias, QStringLiteral("Aliased Object Name"), {admin});

    const QString office = QStringLiteral("CN=OFFICE.O=ORVEK");
    b.object(Tree, office, QStringLiteral("Application"));
    b.attribute(Tree, office, QStringLiteral("Description"), {QStringLiteral("Office suite")});
}

// Works from the outside in: the tree, its containers, the users, the groups that list them, then
// servers, volumes and printing. An object is made before another one refers to it, and changes
// here should keep to that order.
void addTree(Builder &b)
{
    b.tree(Tree);
    b.defaultNameContext(Tree, QStringLiteral("O=ORVEK"));
    for (const char *ou : {"HQ", "SALES", "LAB"})
        b.container(Tree, QStringLiteral("OU=%1.O=ORVEK").arg(QLatin1String(ou)));

    // Made before the staff, which puts the administrator first in treeUsers, where users come in
    // the order of their ids.
    const QString admin = QStringLiteral("CN=ADMIN.O=ORVEK");
    b.user(Tree, admin, QString::fromLatin1(DefaultAdminPassword));
    b.attribute(Tree, admin, QStringLiteral("Full Name"), {QStringLiteral("Administrator")});
    b.attribute(Tree, admin, QStringLiteral("Description"),
                {QStringLiteral("Administers the ORVEK tree")});

    const QList<QStringList> staff = addStaff(b);
    // One administrator, 9 named and 280 made-up people: 290 members.
    QStringList everyone{admin};
    for (const QStringList &people : staff)
        everyone += people;
    // Large enough that its members take more than one result buffer of the client.
    b.group(Tree, QStringLiteral("CN=STAFF.O=ORVEK"), everyone);
    b.attribute(Tree, QStringLiteral("CN=STAFF.O=ORVEK"), QStringLiteral("Description"),
                {QStringLiteral("Everyone at Orvek")});
    b.group(Tree, QStringLiteral("CN=MANAGEMENT.OU=HQ.O=ORVEK"),
            {dn("AHOLM", "HQ"), dn("MVIRTA", "HQ"), dn("KLINDQVIST", "HQ"), dn("TSAARI", "SALES")});
    // The indexes are positions in Departments: 1 is SALES, 2 on the next line is LAB.
    b.group(Tree, QStringLiteral("CN=SALESTEAM.OU=SALES.O=ORVEK"), staff.at(1));
    b.group(Tree, QStringLiteral("CN=LABTEAM.OU=LAB.O=ORVEK"), staff.at(2));

    const QString helpdesk = QStringLiteral("CN=HELPDESK.OU=HQ.O=ORVEK");
    b.object(Tree, helpdesk, QStringLiteral("Organizational Role"));
    b.dnAttribute(Tree, helpdesk, QStringLiteral("Role Occupant"),
                  {dn("MVIRTA", "HQ"), dn("PNIEMI", "HQ")});

    // Servers, their volumes and printing.
    const QString fs1 = QStringLiteral("CN=FS1.O=ORVEK");
    const QString fs2 = QStringLiteral("CN=FS2.OU=SALES.O=ORVEK");
    // These objects are only the directory's record of the servers; addServers sets up the servers
    // themselves, with version numbers that have to agree with the texts here. LEGACY has no
    // object, as it belongs to no tree.
    b.object(Tree, fs1, QStringLiteral("NCP Server"));
    b.attribute(Tree, fs1, QStringLiteral("Version"), {QStringLiteral("NetWare 5.00[DS]")});
    b.dnAttribute(Tree, fs1, QStringLiteral("Operator"), {admin});
    b.object(Tree, fs2, QStringLiteral("NCP Server"));
    b.attribute(Tree, fs2, QStringLiteral("Version"), {QStringLiteral("NetWare 4.11[DS]")});
    b.dnAttribute(Tree, fs2, QStringLiteral("Operator"), {admin});
    const struct
    {
        const char *name;
        // A reference to fs1 or fs2 above, which live until the end of the function and so outlast
        // the array.
        const QString &host;
        const char *resource;
    } volumes[] = {{"CN=FS1_SYS.O=ORVEK", fs1, "SYS"},
                   {"CN=FS1_DATA.O=ORVEK", fs1, "DATA"},
                   {"CN=FS2_SYS.OU=SALES.O=ORVEK", fs2, "SYS"},
                   {"CN=FS2_VOL1.OU=SALES.O=ORVEK", fs2, "VOL1"}};
    for (const auto &v : volumes) {
        // addVolumes passes these same object names as the owners of the volumes, so the two lists
        // have to match.
        const QString name = QLatin1String(v.name);
        b.object(Tree, name, QStringLiteral("Volume"));
        b.dnAttribute(Tree, name, QStringLiteral("Host Server"), {v.host});
        b.attribute(Tree, name, QStringLiteral("Host Resource Name"), {QLatin1String(v.resource)});
    }

    const QString queue = QStringLiteral("CN=LASER1_Q.OU=HQ.O=ORVEK");
    const QString printer = QStringLiteral("CN=LASER1.OU=HQ.O=ORVEK");
    const QString printServer = QStringLiteral("CN=PS1.OU=HQ.O=ORVEK");
    b.object(Tree, queue, QStringLiteral("Queue"));
    // addVolumes makes this folder on FS1 under the same path.
    b.attribute(Tree, queue, QStringLiteral("Queue Directory"),
                {QStringLiteral("FS1_SYS:QUEUES\\LASER1.QDR")});
    b.object(Tree, printer, QStringLiteral("Printer"));
    b.attribute(Tree, printer, QStringLiteral("Description"),
                {QStringLiteral("Laser printer, second floor")});
    // Printing is linked from the far end: the printer names its queue and the print server names
    // its printer, so each is made after what it refers to.
    b.dnAttribute(Tree, printer, QStringLiteral("Queue"), {queue});
    b.object(Tree, printServer, QStringLiteral("Print Server"));
    b.dnAttribute(Tree, printServer, QStringLiteral("Printer"), {printer});

    const QString profile = QStringLiteral("CN=STAFFPROFILE.O=ORVEK");
    b.object(Tree, profile, QStringLiteral("Profile"));
    // The script maps H: to the folder in DATA:USERS that bears the login name. addHome names the
    // folders by the users' common names, which is what makes the mapping work for those who have
    // one.
    b.attribute(Tree, profile, QStringLiteral("Login Script"),
                {QStringLiteral("MAP ROOT H:=FS1/DATA:USERS\\%LOGIN_NAME\r\n"
                                "MAP INS S1:=FS1/SYS:PUBLIC\r\n")},
                9);
    const QString apps = QStringLiteral("CN=APPS.O=ORVEK");
    b.object(Tree, apps, QStringLiteral("Directory Map"));
    // The path leads to the folder that addFs1Data fills with the programs.
    b.attribute(Tree, apps, QStringLiteral("Path"), {QStringLiteral("FS1_DATA:APPS")}, 15);
    b.object(Tree, QStringLiteral("CN=WS-ADMIN.OU=HQ.O=ORVEK"), QStringLiteral("Computer"));
    addMoreKinds(b, admin);
}

void addServers(Builder &b)
{
    server::ServerSettings fs1;
    fs1.name = QStringLiteral("FS1");
    fs1.major = 5;
    fs1.minor = 0;
    fs1.tree = Tree;
    // Has to equal the context in this server's row in addVolumes, which AUTOEXEC.NCF sets at the
    // console.
    fs1.binderyContext = QStringLiteral("OU=HQ.O=ORVEK");
    // Also serves as the server's number in AUTOEXEC.NCF, where autoexec() writes it in
    // hexadecimal.
    fs1.serial = 31704215;
    fs1.licensedConnections = 250;

    server::ServerSettings fs2;
    fs2.name = QStringLiteral("FS2");
    fs2.major = 4;
    fs2.minor = 11;
    fs2.tree = Tree;
    fs2.binderyContext = QStringLiteral("OU=SALES.O=ORVEK");
    fs2.serial = 10427763;
    fs2.licensedConnections = 100;

    // A bindery server: it gets neither a tree nor a context, and has a supervisor password of its
    // own instead of an administrator from the directory.
    server::ServerSettings legacy;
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
    // addLegacyData looks these names up as owners, trustees and mail users, so they have to be
    // there before addVolumes runs.
    for (const char *user : {"KARI", "LIISA", "MATTI", "PRINTOP"})
        b.binderyObject(legacy.name, QLatin1String(user), nwc::ObjectTypeUser, staffPassword);
    b.binderyObject(legacy.name, QStringLiteral("ACCOUNTING"), nwc::ObjectTypeGroup);
}

// The servers' volumes. Dates lie back from the day the network is built, so that the servers
// look as if they had been in use for a while; programs are small stand-ins of their size.
class VolumeWriter
{
public:
    // Keeps a reference to the builder, which has to outlive the writer. The writing methods
    // answer the writer itself, so that calls for one server can be chained.
    VolumeWriter(Builder &b, const QString &server) : b_(b), server_(server) {}

    // Moves the moment of creation back by daysAgo days and by up to eight hours more, depending
    // on the number of days: for 3 days it is 3 * 3137 = 9411 seconds. Equal ages therefore give
    // equal times.
    server::fs::EntrySettings dated(int daysAgo, std::uint32_t attributes = 0,
                                    const QString &owner = {}) const
    {
        server::fs::EntrySettings s;
        s.attributes = attributes;
        s.owner = owner;
        // Not every entry at the same hour, nor changed the moment it was made.
        s.created = b_.now().addDays(-daysAgo).addSecs(-((daysAgo * 3137) % 28800));
        // Adds 7919 seconds for each day of age, about 2 hours 12 minutes, so an entry 3 days old
        // was changed 23757 seconds after it was made. The divisor allows half the age at most,
        // which keeps the change out of the future, and its + 1 avoids a division by zero for an
        // entry made today.
        s.modified = s.created.addSecs((daysAgo * 7919) % (daysAgo * 43200 + 1));
        return s;
    }

    VolumeWriter &dir(const QString &path, int daysAgo, std::uint32_t attributes = 0,
                      const QString &owner = {})
    {
        b_.directory(server_, path, dated(daysAgo, attributes, owner));
        return *this;
    }

    // Callers write bare line feeds; the file gets carriage returns as well, and Latin-1 bytes.
    VolumeWriter &text(const QString &path, const QString &contents, int daysAgo,
                       std::uint32_t attributes = 0, const QString &owner = {})
    {
        QString crlf = contents;
        b_.file(server_, path, crlf.replace(u'\n', QStringLiteral("\r\n")).toLatin1(),
                dated(daysAgo, attributes, owner));
        return *this;
    }

    VolumeWriter &program(const QString &path, int kb, int daysAgo, std::uint32_t attributes = 0)
    {
        const QByteArray tag = path.section(u'\\', -1).toLatin1() + " - Orvek lab stand-in\r\n";
        // The extra repetition makes sure there is enough to cut. LOGIN.EXE at 40 KB has a tag of
        // 32 bytes, so 40960 / 32 + 1 = 1281 repetitions and the two leading letters make 40994
        // bytes, which the next line cuts to exactly 40960.
        QByteArray bytes = "MZ" + tag.repeated(kb * 1024 / tag.size() + 1);
        bytes.truncate(kb * 1024);
        b_.file(server_, path, bytes, dated(daysAgo, attributes));
        return *this;
    }

    VolumeWriter &trustee(const QString &path, const QString &object, std::uint16_t rights)
    {
        b_.trustee(server_, path, object, rights);
        return *this;
    }

    QString server() const { return server_; }
    // For the things that the writer does not wrap, such as space limits, rights masks and files
    // of given bytes.
    Builder &builder() { return b_; }

private:
    Builder &b_;
    QString server_;
};

constexpr std::uint16_t ReadScan = nwc::TR_READ | nwc::TR_FILE_SCAN;
// Leaves out the supervisor and access control rights, so a holder can work on the files but not
// hand out rights to them.
constexpr std::uint16_t ReadWrite = nwc::TR_READ | nwc::TR_WRITE | nwc::TR_CREATE | nwc::TR_ERASE |
                                    nwc::TR_MODIFY | nwc::TR_FILE_SCAN;
constexpr std::uint32_t Locked =
    nwc::FA_READ_ONLY | nwc::FA_DELETE_INHIBIT | nwc::FA_RENAME_INHIBIT;

// Derives the detailed figures of a volume from a few round ones. longNames decides more than the
// name space: it also switches on the extended figures, the status flags and the compression
// figures, which fits as long as only the 3.12 server goes without it.
void volume(Builder &b, const QString &server, const char *name, bool longNames,
            std::uint64_t totalMB, std::uint32_t blockKB, std::uint64_t purgeableMB,
            const QString &owner)
{
    server::fs::VolumeSettings v;
    v.server = server;
    v.name = QLatin1String(name);
    v.longNameSpace = longNames;
    v.extendedFigures = longNames; // the 3.12 server keeps none
    v.statusFlags = longNames ? 0x3 : 0;
    v.totalKB = totalMB * 1024;
    v.blockSizeKB = blockKB;
    v.purgeableKB = purgeableMB * 1024;
    // An eighth of the purgeable space, since 128 is 1024 / 8: 180 MB give 184320 KB purgeable and
    // 23040 KB not yet.
    v.notYetPurgeableKB = purgeableMB * 128;
    // About two percent of the volume: 4096 MB give 81920 KB compressed, which the next line takes
    // to have been 204800 KB before, two and a half times as much.
    v.compressedKB = longNames ? totalMB * 20 : 0;
    v.precompressedKB = v.compressedKB * 5 / 2;
    // Counts 64 entries for each MB, 2359296 for the 36864 MB of DATA. The limit is applied in 64
    // bits, before the cast, so that a huge volume cannot wrap around.
    v.totalDirEntries = std::uint32_t(std::min<std::uint64_t>(totalMB * 64, 0x7FFFFFFF));
    v.ownerObject = owner;
    b.volume(v);
}

// What differs between the servers when SYS is filled. The rows are positional and the last two
// fields default to empty texts, so that FS2 and LEGACY can end with their utilities.
struct ServerFacts
{
    const char *name;
    int major;
    const char *context; // bindery context, empty on the bindery server
    const char *network; // how its board is bound
    // File names for SYS:SYSTEM. What STARTUP.NCF and the system's own list load at the start has
    // to be among them.
    QStringList modules; // besides the agents
    // Paths below SYS:PUBLIC, which may contain a folder, as WIN32\NWADMN32.EXE does.
    QStringList utilities;
    const char *agents = ""; // AUTOEXEC.NCF's lines that load the suite's agents
    const char *addOns = ""; // and the lines after them that load what else the server runs
};

// Puts the text together in the order in which the console will run it: identity, network board,
// volumes, settings and search paths, then the loads. Lines for the directory and the console log
// are left out below version 4.
QString autoexec(const ServerFacts &f, std::uint32_t serial)
{
    QString ncf = QStringLiteral("# %1 - started after SYS is mounted\n").arg(f.name);
    if (f.major >= 4)
        ncf += QStringLiteral("SET TIME ZONE = EET-2EEST\n"
                              "SET DEFAULT TIME SERVER TYPE = SINGLE\n"
                              "SET BINDERY CONTEXT = %1\n")
                   .arg(QLatin1String(f.context));
    ncf += QStringLiteral("FILE SERVER NAME %1\n").arg(QLatin1String(f.name));
    // Writes the serial in eight hexadecimal digits, padded with zeros: FS1's 31704215 gives
    // SERVERID 01E3C497, and FS2's 10427763 gives IPX INTERNAL NET 009F1D73. toUpper() works on
    // this one line, not on the text gathered so far.
    ncf += QStringLiteral("%1 %2\n")
               .arg(f.major >= 5 ? QStringLiteral("SERVERID") : QStringLiteral("IPX INTERNAL NET"))
               .arg(serial, 8, 16, QLatin1Char('0'))
               .toUpper();
    // This text and the two appended at the end bring their own line ends; one without a final
    // line feed would run into the next command.
    ncf += QLatin1String(f.network);
    // SYS is mounted already, or this file could not be read. The other volumes have to follow
    // before anything is loaded from them.
    ncf += QStringLiteral("MOUNT ALL\n");
    if (f.major >= 4)
        ncf += QStringLiteral("LOAD CONLOG\n");
    ncf += QStringLiteral("SET MAXIMUM PACKET RECEIVE BUFFERS = 400\n"
                          "SET MINIMUM FILE CACHE BUFFERS = 20\n"
                          "SET Maximum Concurrent Disk Cache Writes = 100\n"
                          "SET Dirty Disk Cache Delay Time = 2.2 Sec\n"
                          "SET Volume Low Warning Threshold = 1048576\n"
                          "SET Minimum File Delete Wait Time = 0 Days 1 Hours 0 Min 0 Sec\n"
                          "SEARCH ADD SYS:PUBLIC\n"
                          "SEARCH ADD C:\\NWSERVER\n"
                          "LOAD MONITOR\n"
                          "LOAD REMOTE\nLOAD RSPX\n");
    ncf += QLatin1String(f.agents);
    // Last, so that the added modules find the volumes, the network and the search paths ready.
    // FS1's own text extends the search path before it loads the module that lies there.
    ncf += QLatin1String(f.addOns);
    return ncf;
}

// SYS as every server has it: the server's own files, the users' utilities, the login folder,
// mail, configuration and logs.
void addSystemVolume(VolumeWriter &w, const ServerFacts &f, std::uint32_t serial)
{
    const bool longNames = f.major >= 4;
    w.dir(QStringLiteral("SYS:SYSTEM"), 900);
    // The image depends on the server's major version as well as on the name, so the same CLIB.NLM
    // describes itself differently on each of the three servers.
    for (const QString &module : f.modules)
        w.builder().file(w.server(), QStringLiteral("SYS:SYSTEM\\") + module,
                         defaultModuleImage(module, f.major), w.dated(880));
    // Has to be written before startDefaultServers, whose last step for each server is to run it.
    w.text(QStringLiteral("SYS:SYSTEM\\AUTOEXEC.NCF"), autoexec(f, serial), 35);
    w.text(QStringLiteral("SYS:SYSTEM\\BACKUP.NCF"),
           QStringLiteral("LOAD TSA%1\nLOAD SMDR\n").arg(f.major >= 5 ? 500 : f.major * 100 + 10),
           300);
    w.text(QStringLiteral("SYS:SYSTEM\\MAINT.NCF"),
           QStringLiteral("DISABLE LOGIN\nBROADCAST \"%1 goes down for maintenance in 10 "
                          "minutes\"\n")
               .arg(QLatin1String(f.name)),
           120);
    // %2 stands twice in the text and takes the server's name both times. The times come from
    // dated(), so they lie back from the day of building like those of the files.
    w.text(QStringLiteral("SYS:SYSTEM\\SYS$LOG.ERR"),
           QStringLiteral("%1  Server %2 started; volume SYS mounted\n"
                          "%3  Volume %4 is almost full, 9 percent free\n"
                          "%5  Server %2 started; volume SYS mounted\n")
               .arg(w.dated(200).created.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")),
                    QLatin1String(f.name),
                    w.dated(90).created.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")),
                    QStringLiteral("SYS"),
                    w.dated(3).created.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))),
           3);
    if (longNames)
        w.text(QStringLiteral("SYS:SYSTEM\\TIMESYNC.CFG"),
               QStringLiteral("# Time synchronisation\nType = SINGLE\nPolling Interval = 600\n"
                              "Directory Tree Mode = ON\nHardware Clock = ON\n"),
               700);

    // [Public] gets read and scan rights here and on SYS:LOGIN, so that the utilities and the
    // login program can be reached by whoever connects.
    w.dir(QStringLiteral("SYS:PUBLIC"), 900)
        .trustee(QStringLiteral("SYS:PUBLIC"), QStringLiteral("[Public]"), ReadScan);
    // Sizes range from 12 to 59 KB. qHash is called without a seed, so a utility keeps its size
    // from one run to the next.
    for (const QString &utility : f.utilities)
        w.program(QStringLiteral("SYS:PUBLIC\\") + utility, 12 + int(qHash(utility) % 48), 870,
                  nwc::FA_READ_ONLY | nwc::FA_SHAREABLE);
    w.dir(QStringLiteral("SYS:LOGIN"), 900)
        .trustee(QStringLiteral("SYS:LOGIN"), QStringLiteral("[Public]"), ReadScan);
    w.program(QStringLiteral("SYS:LOGIN\\LOGIN.EXE"), 40, 870, nwc::FA_READ_ONLY)
        .program(QStringLiteral("SYS:LOGIN\\SLIST.EXE"), 14, 870, nwc::FA_READ_ONLY);
    // Left empty here; addLegacyData adds the folders of the bindery users.
    w.dir(QStringLiteral("SYS:MAIL"), 900);
    w.dir(QStringLiteral("SYS:ETC"), 900)
        .text(QStringLiteral("SYS:ETC\\HOSTS"),
              QStringLiteral("# Orvek head office\n127.0.0.1    loopback localhost\n"
                             "10.20.1.10   fs1\n10.20.1.11   fs2\n10.20.1.12   legacy\n"
                             "10.20.1.40   laser1\n10.20.1.1    gateway\n"),
              400)
        .text(QStringLiteral("SYS:ETC\\NETWORKS"),
              QStringLiteral("loopback     127\norvek        10.20.1\n"), 800)
        .text(QStringLiteral("SYS:ETC\\SERVICES"),
              QStringLiteral("ftp          21/tcp\ntelnet       23/tcp\nsmtp         25/tcp\n"
                             "snmp         161/udp\n"),
              800);
    if (longNames)
        w.text(QStringLiteral("SYS:ETC\\CONSOLE.LOG"),
               QStringLiteral("Loading module MONITOR.NLM\nMounting volume SYS\n"
                              "Bindery context set to: %1\n")
                   .arg(QLatin1String(f.context)),
               1);
    w.dir(QStringLiteral("SYS:DELETED.SAV"), 900, nwc::FA_HIDDEN | nwc::FA_SYSTEM);
    w.text(QStringLiteral("SYS:VOL$LOG.ERR"),
           QStringLiteral("Volume SYS mounted\nVolume SYS mounted\n"), 3);
}

// The user is both owner and trustee of the folder. user is the name the server knows, a full
// directory name or a plain bindery name, while name is only the folder's.
void addHome(VolumeWriter &w, const QString &folder, const QString &user, const QString &name,
             int days)
{
    const QString home = folder + u'\\' + name;
    w.dir(home, days, 0, user).trustee(home, user, nwc::TR_NORMAL);
    // The notes are a twentieth of the folder's age: a home 780 days old has notes from 39 days
    // ago.
    w.text(home + QStringLiteral("\\NOTES.TXT"), QStringLiteral("Things to do this week\n"),
           days / 20, 0, user);
}

// Scanned documents to copy and move: SHARED\Scans has trustees of its own (a group and a
// user) for a copy that takes them along, and is bigger than the room left in PROJECTS, whose
// space limit a copy of it runs into part way. PROJECTS\Scans holds an earlier copy of two of
// its files that a copy cannot overwrite: one made read-only, one flagged transactional.
void addScans(VolumeWriter &w, const QString &owner)
{
    const QString scans = QStringLiteral("DATA:SHARED\\Scans");
    // The bytes depend on the number alone, so two scans with the same number have equal contents
    // whatever their path, age and attributes are. Each file is cut to exactly 96 KB.
    auto scan = [&](const QString &path, int number, int daysAgo, std::uint32_t attributes) {
        const QByteArray line = QStringLiteral("%1 0 obj << /Type /Page /Scan %2 >> endobj\r\n")
                                    .arg(number * 3)
                                    .arg(number)
                                    .toLatin1();
        QByteArray bytes = "%PDF-1.3\r\n" + line.repeated(96 * 1024 / line.size() + 1);
        bytes.truncate(96 * 1024);
        w.builder().file(w.server(), path, bytes, w.dated(daysAgo, attributes, owner));
    };
    w.dir(scans, 90, 0, owner)
        .trustee(scans, QStringLiteral("CN=SALESTEAM.OU=SALES.O=ORVEK"), ReadWrite)
        .trustee(scans, dn("TSAARI", "SALES"),
                 nwc::TR_READ | nwc::TR_WRITE | nwc::TR_CREATE | nwc::TR_FILE_SCAN);
    // The ages run 48, 36, 24 and 12 days. The four files come to 384 KB, more than the 256 KB
    // that addFs1Data allows one of the users on DATA.
    for (int n = 1; n <= 4; ++n)
        scan(scans + QStringLiteral("\\Scan %1.pdf").arg(n, 3, 10, QLatin1Char('0')), n,
             60 - n * 12, nwc::FA_ARCHIVE);
    w.text(scans + QStringLiteral("\\Orders.dbf"), QStringLiteral("ORDERS\n"), 2,
           nwc::FA_ARCHIVE | nwc::FA_SHAREABLE, owner);

    const QString projects = QStringLiteral("DATA:PROJECTS");
    w.dir(projects, 300, 0, owner).trustee(projects, dn("MANAGEMENT", "HQ"), ReadWrite);
    w.builder().spaceLimit(w.server(), projects, 64);
    // Has the name and the contents of the first scan in SHARED, so a copy of that folder meets it
    // here; the age and the attributes are what differ.
    scan(projects + QStringLiteral("\\Scans\\Scan 001.pdf"), 1, 40, nwc::FA_READ_ONLY);
    w.text(projects + QStringLiteral("\\Scans\\Orders.dbf"), QStringLiteral("ORDERS\n"), 30,
           nwc::FA_TRANSACTIONAL | nwc::FA_SHAREABLE, owner);
    w.text(projects + QStringLiteral("\\Plan.txt"),
           QStringLiteral("Scanning project: what goes where\n"), 30, 0, owner);
}

// Deletes a file of a volume as its deletor did that many days ago: it waits for salvage.
void deleteAsOf(Builder &b, const QString &server, const QString &path, const QString &deletor,
                int daysAgo)
{
    // Moves the moment back by up to 30000 seconds more, depending on the days, so that the
    // deletions do not fall on the same hour.
    const QDateTime when = b.now().addDays(-daysAgo).addSecs(-((daysAgo * 1811) % 30000));
    // Goes to the file system directly because the deletion needs a time in the past. The path has
    // to exist and the deletor has to have an id on the server at this point; a refusal ends the
    // building with an error instead of leaving the network incomplete.
    if (server::fs::deleteFile(b.db(), b.locate(server, path), b.idOn(server, deletor), when) !=
        nwc::cc::Success)
        throw server::LabError("the default network cannot delete " + path.toStdString());
}

void addFs1Data(VolumeWriter &w)
{
    const QString shared = QStringLiteral("DATA:SHARED");
    const QString management = dn("MANAGEMENT", "HQ");
    w.dir(QStringLiteral("DATA:USERS"), 800);
    for (const char *cn : {"AHOLM", "MVIRTA", "KLINDQVIST", "PNIEMI"})
        addHome(w, QStringLiteral("DATA:USERS"), dn(cn, "HQ"), QLatin1String(cn), 780);
    // This home lies on FS1 although the user belongs to SALES; the homes of the account managers
    // are on FS2.
    addHome(w, QStringLiteral("DATA:USERS"), dn("TSAARI", "SALES"), QStringLiteral("TSAARI"), 500);
    const QString holm = dn("AHOLM", "HQ");
    const QString lindqvist = dn("KLINDQVIST", "HQ");
    w.text(QStringLiteral("DATA:USERS\\AHOLM\\Board meeting March.docx"),
           QStringLiteral("Agenda\n1. Results\n2. New office\n"), 12, nwc::FA_ARCHIVE, holm)
        .text(QStringLiteral("DATA:USERS\\KLINDQVIST\\Expense claims.xlsx"),
              QStringLiteral("Date;Amount;Purpose\n"), 6, nwc::FA_ARCHIVE, lindqvist)
        .text(QStringLiteral("DATA:USERS\\MVIRTA\\Server inventory.txt"),
              QStringLiteral("FS1  NetWare 5.0\nFS2  NetWare 4.11\nLEGACY  NetWare 3.12\n"), 40, 0,
              dn("MVIRTA", "HQ"));
    // Pekka keeps everything; the limit keeps that in bounds.
    w.builder().spaceLimit(w.server(), QStringLiteral("DATA:USERS\\PNIEMI"), 12800);
    // Kirsi may keep 256 KB on DATA: less than the scans she might copy home.
    w.builder().spaceRestriction(w.server(), QStringLiteral("DATA"), lindqvist, 64);

    // The summary was written over once; its first version waits for salvage under the name
    // the live one has taken.
    const QString firstSummary = shared + QStringLiteral("\\Quarterly Reports\\Q4 Summary.docx");
    // Has to be written and deleted before the chain below writes the live file: both use the same
    // path, so a later deletion would hit the current version. It also counts on the file being
    // accepted before dir() has been called for its folders.
    w.text(firstSummary, QStringLiteral("Fourth quarter in short (first version)\n"), 75,
           nwc::FA_ARCHIVE, lindqvist);
    // 70 days is also the age given to the live file, so the new version appears as the old one
    // goes.
    deleteAsOf(w.builder(), w.server(), firstSummary, lindqvist, 70);
    w.dir(shared, 800).trustee(shared, QStringLiteral("CN=STAFF.O=ORVEK"), ReadScan);
    w.dir(shared + QStringLiteral("\\Quarterly Reports"), 600, 0, lindqvist)
        .trustee(shared + QStringLiteral("\\Quarterly Reports"), management, ReadWrite)
        .text(shared + QStringLiteral("\\Quarterly Reports\\Q4 Summary.docx"),
              QStringLiteral("Fourth quarter in short\n"), 70, nwc::FA_ARCHIVE, lindqvist)
        .text(shared + QStringLiteral("\\Quarterly Reports\\Q1 Sales.xlsx"),
              QStringLiteral("Region;Sales\nNorth;120000\nSouth;98000\n"), 9, nwc::FA_ARCHIVE,
              dn("TSAARI", "SALES"))
        .text(shared + QStringLiteral("\\Budget 2026.xlsx"),
              QStringLiteral("Item;Budget\nStaff;1200000\nPremises;240000\n"), 20, nwc::FA_ARCHIVE,
              lindqvist)
        .text(shared + QStringLiteral("\\~$Budget 2026.xlsx"), QStringLiteral("KLINDQVIST\n"), 1,
              nwc::FA_HIDDEN, lindqvist)
        .text(shared + QStringLiteral("\\Company Handbook.pdf"),
              QStringLiteral("%PDF-1.3\nOrvek company handbook\n"), 400, Locked, holm)
        .text(shared + QStringLiteral("\\Templates\\Letterhead.dot"),
              QStringLiteral("Orvek Oy, Helsinki\n"), 500, nwc::FA_READ_ONLY, holm)
        .text(shared + QStringLiteral("\\Templates\\Invoice.xlt"),
              QStringLiteral("Invoice;Date;Due\n"), 500, nwc::FA_READ_ONLY, lindqvist)
        .text(shared + QStringLiteral("\\Sales\\Customer Contacts.xlsx"),
              QStringLiteral("Customer;Contact\nNordic Oy;Lea Aho\n"), 15, nwc::FA_ARCHIVE,
              dn("JKOSKI", "SALES"))
        .trustee(shared + QStringLiteral("\\Sales"),
                 QStringLiteral("CN=SALESTEAM.OU=SALES.O=ORVEK"), ReadWrite)
        .text(shared + QStringLiteral("\\Management\\Salaries 2026.xlsx"),
              QStringLiteral("Name;Salary\n"), 25, nwc::FA_ARCHIVE, lindqvist)
        .trustee(shared + QStringLiteral("\\Management"), management, ReadWrite);
    // What everyone may read in SHARED stops at the management folder.
    w.builder().inheritedRightsMask(w.server(), shared + QStringLiteral("\\Management"),
                                    nwc::TR_SUPERVISOR);

    // Comes after SHARED has been set up, because the scans lie in a folder of it.
    addScans(w, holm);

    w.dir(QStringLiteral("DATA:APPS"), 700)
        .trustee(QStringLiteral("DATA:APPS"), QStringLiteral("CN=STAFF.O=ORVEK"), ReadScan)
        .program(QStringLiteral("DATA:APPS\\Office\\Setup.exe"), 60, 650, nwc::FA_READ_ONLY)
        .text(QStringLiteral("DATA:APPS\\Office\\Read me first.txt"),
              QStringLiteral("Run Setup.exe from drive G:\n"), 650)
        .program(QStringLiteral("DATA:APPS\\Virus Scanner\\Update.exe"), 30, 14);
}

void addFs2Vol1(VolumeWriter &w)
{
    const QString team = QStringLiteral("CN=SALESTEAM.OU=SALES.O=ORVEK");
    w.dir(QStringLiteral("VOL1:USERS"), 900);
    for (const char *cn : {"JKOSKI", "ELAHTI"})
        addHome(w, QStringLiteral("VOL1:USERS"), dn(cn, "SALES"), QLatin1String(cn), 880);
    // addBusyStations names the files in this folder for the simulation on FS2, so a renamed file
    // has to be renamed there as well.
    w.dir(QStringLiteral("VOL1:OFFERS"), 850)
        .trustee(QStringLiteral("VOL1:OFFERS"), team, ReadWrite)
        .text(QStringLiteral("VOL1:OFFERS\\2026\\Offer Nordic Oy.doc"),
              QStringLiteral("Offer for 40 workstations\n"), 11, nwc::FA_ARCHIVE,
              dn("JKOSKI", "SALES"))
        .text(QStringLiteral("VOL1:OFFERS\\2026\\Offer Baltic Trade.doc"),
              QStringLiteral("Offer for network cabling\n"), 4, nwc::FA_ARCHIVE,
              dn("ELAHTI", "SALES"))
        .text(QStringLiteral("VOL1:OFFERS\\Price List.xls"), QStringLiteral("Item;Price\n"), 60,
              Locked, dn("TSAARI", "SALES"));
}

void addLegacyData(VolumeWriter &w)
{
    w.dir(QStringLiteral("SYS:HOME"), 2000);
    // On a bindery server the user and the folder have the same plain name, so it is passed twice.
    for (const char *user : {"KARI", "LIISA", "MATTI"})
        addHome(w, QStringLiteral("SYS:HOME"), QLatin1String(user), QLatin1String(user), 1900);
    w.dir(QStringLiteral("SYS:ACCTDATA"), 1950)
        .trustee(QStringLiteral("SYS:ACCTDATA"), QStringLiteral("ACCOUNTING"), ReadWrite)
        .text(QStringLiteral("SYS:ACCTDATA\\LEDGER.DBF"), QStringLiteral("LEDGER\n"), 2,
              nwc::FA_ARCHIVE | nwc::FA_SHAREABLE, QStringLiteral("LIISA"))
        .text(QStringLiteral("SYS:ACCTDATA\\REPORTS\\YEAREND.TXT"),
              QStringLiteral("Year-end closing\n"), 75, 0, QStringLiteral("KARI"));
    // Each bindery user has a mail folder named by the user's id.
    for (const char *user : {"SUPERVISOR", "GUEST", "KARI", "LIISA", "MATTI", "PRINTOP"}) {
        // Asks the server for the id, because ids are given out when the objects are made and are
        // not known here. SUPERVISOR and GUEST are looked up too, though addServers does not make
        // them.
        const nwc::ObjectId id = w.builder().idOn(w.server(), QLatin1String(user));
        // The id is written in hexadecimal capitals without leading zeros: 0x1A2B would give
        // SYS:MAIL\1A2B.
        w.dir(QStringLiteral("SYS:MAIL\\%1").arg(id, 0, 16).toUpper(), 1900);
    }
}

// Makes the volumes first, fills SYS on each server from its facts, then adds what only one server
// has. The users and the servers have to exist already, since owners, trustees and serials are
// looked up on the way.
void addVolumes(Builder &b)
{
    const QString fs1 = QStringLiteral("FS1");
    const QString fs2 = QStringLiteral("FS2");
    const QString legacy = QStringLiteral("LEGACY");
    const QString admin = QStringLiteral("CN=ADMIN.O=ORVEK");
    // The three figures are the size in MB, the block size in KB and the purgeable space in MB.
    volume(b, fs1, "SYS", true, 4096, 64, 180, QStringLiteral("CN=FS1_SYS.O=ORVEK"));
    volume(b, fs1, "DATA", true, 36864, 64, 2200, QStringLiteral("CN=FS1_DATA.O=ORVEK"));
    volume(b, fs2, "SYS", true, 2048, 16, 60, QStringLiteral("CN=FS2_SYS.OU=SALES.O=ORVEK"));
    volume(b, fs2, "VOL1", true, 18432, 32, 900, QStringLiteral("CN=FS2_VOL1.OU=SALES.O=ORVEK"));
    // Without long names and without an owner, since there is no volume object for this server in
    // the tree.
    volume(b, legacy, "SYS", false, 1024, 4, 25, {});

    const QStringList ndsUtilities{
        QStringLiteral("MAP.EXE"),     QStringLiteral("NDIR.EXE"),   QStringLiteral("NCOPY.EXE"),
        QStringLiteral("FLAG.EXE"),    QStringLiteral("RIGHTS.EXE"), QStringLiteral("NLIST.EXE"),
        QStringLiteral("CX.EXE"),      QStringLiteral("FILER.EXE"),  QStringLiteral("SETPASS.EXE"),
        QStringLiteral("CAPTURE.EXE"), QStringLiteral("SEND.EXE"),   QStringLiteral("LOGOUT.EXE")};
    // Shared by FS1 and FS2. Together with the additions in their rows it has to cover the modules
    // that DefaultConsoles.cpp loads on them, or the start would look for files that are not
    // there.
    const QStringList ndsModules{QStringLiteral("MONITOR.NLM"),  QStringLiteral("CLIB.NLM"),
                                 QStringLiteral("TCPIP.NLM"),    QStringLiteral("CONLOG.NLM"),
                                 QStringLiteral("DSREPAIR.NLM"), QStringLiteral("REMOTE.NLM"),
                                 QStringLiteral("RSPX.NLM"),     QStringLiteral("TIMESYNC.NLM"),
                                 QStringLiteral("SMDR.NLM"),     QStringLiteral("SERVER.NLM"),
                                 QStringLiteral("DS.NLM"),       QStringLiteral("CALNLM32.NLM"),
                                 QStringLiteral("LONG.NAM"),     QStringLiteral("IDEATA.HAM"),
                                 QStringLiteral("IDEHD.CDM")};
    const ServerFacts facts[] = {
        {"FS1", 5, "OU=HQ.O=ORVEK",
         "LOAD CE100B SLOT=2 FRAME=ETHERNET_II NAME=CE100B_1_EII\nLOAD TCPIP\n"
         "BIND IP TO CE100B_1_EII ADDR=10.20.1.10 MASK=255.255.255.0\n",
         ndsModules + QStringList{QStringLiteral("NWCONFIG.NLM"), QStringLiteral("CE100B.LAN"),
                                  QStringLiteral("TSA500.NLM"), QStringLiteral("LOADFX.NLM"),
                                  QStringLiteral("OSPATCH.NLM"), QStringLiteral("DOSFAT.NSS"),
                                  QStringLiteral("UPSMON.NLM")},
         ndsUtilities + QStringList{QStringLiteral("WIN32\\NWADMN32.EXE")},
         "LOAD ZP5LIB\nLOAD ZP5CS\nLOAD ZP5RC\nLOAD RIBO.NLM\n",
         // The Java machine lives on a search path of its own; the print audit logger was
         // loaded straight from where its installer left it, on no search path at all.
         "SEARCH ADD SYS:JAVA\\BIN\nLOAD JVM\nLOAD SYS:ETC\\MODS\\PRNAUDIT.NLM\nLOAD UPSMON\n"},
        {"FS2", 4, "OU=SALES.O=ORVEK",
         "LOAD NE2000 PORT=300 INT=5 FRAME=ETHERNET_802.2 NAME=NE2000_1_E82\n"
         "BIND IPX TO NE2000_1_E82 NET=0A140102\n",
         ndsModules + QStringList{QStringLiteral("INSTALL.NLM"), QStringLiteral("NE2000.LAN"),
                                  QStringLiteral("SERVMAN.NLM"), QStringLiteral("TSA410.NLM"),
                                  QStringLiteral("VREPAIR.NLM")},
         ndsUtilities + QStringList{QStringLiteral("NETADMIN.EXE")}},
        {"LEGACY",
         3,
         "",
         "LOAD NE2000 PORT=340 INT=3 FRAME=ETHERNET_802.3\nBIND IPX TO NE2000 NET=0A140103\n",
         {QStringLiteral("MONITOR.NLM"), QStringLiteral("CLIB.NLM"), QStringLiteral("INSTALL.NLM"),
          QStringLiteral("VREPAIR.NLM"), QStringLiteral("REMOTE.NLM"), QStringLiteral("RSPX.NLM"),
          QStringLiteral("NE2000.LAN"), QStringLiteral("TSA312.NLM"), QStringLiteral("SERVER.NLM"),
          QStringLiteral("ISADISK.DSK")},
         {QStringLiteral("MAP.EXE"), QStringLiteral("NDIR.EXE"), QStringLiteral("NCOPY.EXE"),
          QStringLiteral("FLAG.EXE"), QStringLiteral("RIGHTS.EXE"), QStringLiteral("SYSCON.EXE"),
          QStringLiteral("FILER.EXE"), QStringLiteral("SETPASS.EXE"), QStringLiteral("WHOAMI.EXE"),
          QStringLiteral("CAPTURE.EXE"), QStringLiteral("USERLIST.EXE")}},
    };
    for (const ServerFacts &f : facts) {
        const QString name = QLatin1String(f.name);
        VolumeWriter w(b, name);
        // The serial is read back from the server's record, so that the number in AUTOEXEC.NCF is
        // the one addServers set.
        addSystemVolume(w, f, server::servers::require(b.db(), name).serial);
    }

    VolumeWriter one(b, fs1);
    one.dir(QStringLiteral("SYS:JAVA"), 600).dir(QStringLiteral("SYS:JAVA\\BIN"), 600);
    // Lies outside SYS:SYSTEM, so LOAD JVM finds it only through the search path that FS1's
    // AUTOEXEC.NCF adds just before.
    b.file(fs1, QStringLiteral("SYS:JAVA\\BIN\\JVM.NLM"),
           defaultModuleImage(QStringLiteral("JVM.NLM"), 5), one.dated(600));
    one.dir(QStringLiteral("SYS:ETC\\MODS"), 320);
    // The same path stands in the LOAD line of FS1's AUTOEXEC.NCF; the two have to change
    // together.
    b.file(fs1, QStringLiteral("SYS:ETC\\MODS\\PRNAUDIT.NLM"),
           defaultModuleImage(QStringLiteral("PRNAUDIT.NLM"), 5), one.dated(320));
    one.dir(QStringLiteral("SYS:_NETWARE"), 900, nwc::FA_HIDDEN | nwc::FA_SYSTEM)
        .dir(QStringLiteral("SYS:QUEUES\\LASER1.QDR"), 700)
        .trustee(QStringLiteral("SYS:"), admin, nwc::TR_ALL);
    addFs1Data(one);
    // The administrator holds the full set of rights at the root of both volumes of FS1, and
    // likewise on FS2 below. LEGACY gets no such trustee, as this user is not in its bindery.
    one.trustee(QStringLiteral("DATA:"), admin, nwc::TR_ALL);

    VolumeWriter two(b, fs2);
    addFs2Vol1(two);
    two.trustee(QStringLiteral("SYS:"), admin, nwc::TR_ALL)
        .trustee(QStringLiteral("VOL1:"), admin, nwc::TR_ALL);

    VolumeWriter old(b, legacy);
    addLegacyData(old);
}

// The suite's agents run on the 5.x server (its AUTOEXEC.NCF loads them), their files dated as
// when they were installed; the 4.11 server has none, so that the console has a server to
// offer installing them on.
void addAgents(Builder &b)
{
    // A fixed date, unlike those of the volumes, so the agents' files do not grow younger with the
    // day of building.
    const QDateTime installed(QDate(2001, 2, 14), QTime(16, 5), Qt::UTC);
    const QString fs1 = QStringLiteral("FS1");
    for (const char *module : {agents::Std3FileName, agents::Cs3FileName, agents::Rc3FileName})
        b.moduleFile(fs1, QLatin1String(module), QByteArray(), installed);
    // Installed 21 days after the others, on 7 March 2001.
    b.moduleFile(fs1, QLatin1String(agents::RiboFileName), QByteArray(), installed.addDays(21));
}

// Starts from the defaults of a new record and sets what every event needs. Callers then change
// only what differs; the nightly backup, for one, keeps the default recurrence.
nwc::ribo::EventRecord scheduledEvent(const QDateTime &start, const char *description,
                                      const char *command)
{
    nwc::ribo::EventRecord e = nwc::ribo::EventRecord::newRecord(start);
    e.setDescription(description);
    e.setCommand(command);
    return e;
}

// FS1's scheduler (RIBO.NLM, loaded by its AUTOEXEC.NCF): a nightly backup, a report twice a
// week, a monthly report, a reminder every hour and a half through the working day and a
// one-off move of the mail folders that ran weeks ago; its log tells of the last few days.
void addSchedule(Builder &b)
{
    const QString fs1 = QStringLiteral("FS1");
    // The schedule is kept in the server's own wall time, so today's date has to be taken from
    // that clock and not from the builder's; near midnight the two can differ by a day.
    const QDateTime wall =
        server::servertime::wallTime(b.db(), server::servers::require(b.db(), fs1), b.now());
    const QDate today = wall.date();
    const QDate since = today.addDays(-120);

    nwc::ribo::EventRecord backup =
        scheduledEvent(QDateTime(since, QTime(23, 30)), "Nightly backup", "BACKUP");
    // Yesterday's run is certain to be over, whatever the hour at which the network is built.
    backup.setLastRun(nwc::ribo::toDateTime8(today.addDays(-1), QTime(23, 30)));

    nwc::ribo::EventRecord report = scheduledEvent(QDateTime(since.addDays(3), QTime(6, 45)),
                                                   "Weekly volume report", "VOLUMES");
    report.setKind(nwc::ribo::KindWeekly);
    // One bit for each weekday with Sunday as bit 0: 0x02 is Monday and 0x20 is Friday.
    report.setWeekdayMask(0x22); // Monday and Friday
    QDate lastReport = today.addDays(-1);
    // Steps back from yesterday to the nearest Monday or Friday. It takes three steps at most:
    // from a Thursday over Wednesday and Tuesday to Monday.
    while (lastReport.dayOfWeek() != Qt::Monday && lastReport.dayOfWeek() != Qt::Friday)
        lastReport = lastReport.addDays(-1);
    report.setLastRun(nwc::ribo::toDateTime8(lastReport, QTime(6, 45)));

    nwc::ribo::EventRecord monthly =
        scheduledEvent(QDateTime(since, QTime(2, 0)), "Monthly server report", "CONFIG");
    monthly.setKind(nwc::ribo::KindMonthly);
    monthly.setMonthDayMask(0x1); // day 1
    // Twelve bits set, one for each month, so the report runs on the first day of every month.
    monthly.setMonthMask(0x0FFF);

    nwc::ribo::EventRecord mail =
        scheduledEvent(QDateTime(today.addDays(-30), QTime(19, 0)), "Move mail folders", "MAINT");
    mail.setKind(nwc::ribo::KindOnce);
    // A single event has no interval. Its last run equals its start, which shows that it has done
    // its work.
    mail.setEvery(0);
    mail.setLastRun(nwc::ribo::toDateTime8(today.addDays(-30), QTime(19, 0)));

    nwc::ribo::EventRecord reminder =
        scheduledEvent(QDateTime(since, QTime(8, 0)), "Save your work",
                       "BROADCAST \"Please save your work regularly\"");
    reminder.setRepeatMarker(1);
    // Counted in minutes, as the flags on the next line say. From 8:00 the runs fall at 9:30,
    // 11:00, 12:30, 14:00, 15:30 and 17:00; the next would be 18:30, past the limit of 17:30.
    reminder.setRepeatInterval(90);
    reminder.setRepeatFlags(nwc::ribo::RepeatInMinutes | nwc::ribo::RepeatUntilTime);
    reminder.setUntil({17, 30});
    reminder.setEndDate(nwc::ribo::toDate6(today.addYears(2)));

    b.schedulerEvents(fs1, {backup, report, monthly, mail, reminder});

    QList<std::pair<QDateTime, QString>> runs;
    // The times are wall times and are only sorted and printed. Marking them as UTC keeps summer
    // time and the host's own zone from shifting them.
    const auto ran = [&](const QDate &day, int hour, int minute, const QString &text) {
        runs.append({QDateTime(day, QTime(hour, minute), Qt::UTC), text});
    };
    ran(today.addDays(-30), 19, 0, QStringLiteral("Event \"Move mail folders\" started: MAINT"));
    ran(today.addDays(-30), 19, 0,
        QStringLiteral("Event \"Move mail folders\" expired, nothing more to run"));
    for (int day = 3; day >= 1; --day) {
        const QDate d = today.addDays(-day);
        // 17:00 is the reminder's last run of a day; the earlier ones are not logged.
        ran(d, 17, 0,
            QStringLiteral("Event \"Save your work\" started: BROADCAST \"Please save your work "
                           "regularly\""));
        ran(d, 23, 30, QStringLiteral("Event \"Nightly backup\" started: BACKUP"));
    }
    // Lies one to four days back, so it may belong before, among or after the entries just added;
    // that is why the list is sorted afterwards.
    ran(lastReport, 6, 45, QStringLiteral("Event \"Weekly volume report\" started: VOLUMES"));
    // The sort has to be stable: the start and the expiry of the mail event bear the same minute,
    // and the expiry has to stay second.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray log;
    for (const auto &[when, text] : runs)
        log += (when.toString(QStringLiteral("MM-dd-yyyy hh:mm  ")) + text + QStringLiteral("\r\n"))
                   .toLatin1();
    b.file(fs1, QStringLiteral("SYS:ETC\\RIBO.LOG"), log);
}

// The UPS monitor's update was cut short after the server loaded the module: the file in
// SYS:SYSTEM now holds the start of the new version only, so the module runs but no longer
// loads again.
void damageUpsMonitor(Builder &b)
{
    // Runs after startDefaultServers, which loads the module from the whole file; with the cut
    // file in place earlier, that load would not succeed.
    const QByteArray whole = defaultModuleImage(QStringLiteral("UPSMON.NLM"), 5);
    // The first 40 bytes of the image replace the file under the same name, dated two days ago.
    b.moduleFile(QStringLiteral("FS1"), QStringLiteral("UPSMON.NLM"), whole.left(40),
                 b.now().addDays(-2));
}

// Other workstations already at work, so that the servers' connection lists are not empty:
// when each last asked its server something, and how many files it holds open.
void addStations(Builder &b)
{
    const struct
    {
        const char *server;
        // Empty for a station that is attached but not logged in.
        QString user;
        int idleMinutes;
        std::uint32_t openFiles;
    } stations[] = {{"FS1", dn("AHOLM", "HQ"), 2, 3},        {"FS1", dn("MVIRTA", "HQ"), 1, 5},
                    {"FS1", dn("TSAARI", "SALES"), 47, 0},   {"FS1", {}, 130, 0},
                    {"FS2", dn("JKOSKI", "SALES"), 4, 2},    {"FS2", dn("ELAHTI", "SALES"), 26, 1},
                    {"LEGACY", QStringLiteral("KARI"), 9, 1}};
    for (const auto &s : stations) {
        const QString server = QLatin1String(s.server);
        // The answer is the connection's number on that server, which the next call needs to find
        // the same station.
        const std::uint32_t number = b.station(server, s.user);
        b.connectionActivity(server, number, b.now().addSecs(-60 * s.idleMinutes), s.openFiles);
    }
}

// The connections of the lab's own workstation: logged in as the administrator on both servers of
// the tree, but only attached to the bindery server, where a login is still to be made.
void addWorkstation(Builder &b)
{
    const QString password = QString::fromLatin1(DefaultAdminPassword);
    b.login(server::LoginRequest{QStringLiteral("ADMIN"), password, QStringLiteral("FS1"), Tree});
    b.login(server::LoginRequest{QStringLiteral("ADMIN"), password, QStringLiteral("FS2"), Tree});
    b.attach(QStringLiteral("LEGACY"));
}

// The users of the tree, typeless full names, in the order they were made.
QStringList treeUsers(Builder &b)
{
    QStringList users;
    db::Database &db = b.db();
    // Ordering by id gives the order of creation: the administrator, the named people of HQ, then
    // the made-up ones. addBusyStations relies on this when it draws from the first eight.
    auto s = db.query("SELECT o.id FROM objects o JOIN trees t ON t.id = o.tree_id WHERE "
                      "t.name = ? AND o.base_class = 'User' ORDER BY o.id",
                      Tree);
    // The ids are read to the end first, so that renderFull does not use the database in the
    // middle of this query.
    QList<std::int64_t> keys;
    while (s.step())
        keys.append(s.int64(0));
    for (const std::int64_t key : keys)
        users.append(server::directory::renderFull(db, key));
    return users;
}

// The day's crowd on each server, as the console finds it: dozens of stations on the 5.x server
// over IPX and IP, users with two connections, stations attached and not logged in, the
// server's own log files, files open in SYS and DATA (a workbook locked for writing, with its
// record locks), logical locks and semaphores; and the live simulation that moves them on.
void addBusyStations(Builder &b)
{
    namespace st = server::stations;
    const QString fs1 = QStringLiteral("FS1");
    const QStringList users = treeUsers(b);
    // A fixed start value, so the same users give the same crowd each time. One more draw, or a
    // draw in another place, changes the stations that follow.
    std::uint32_t draw = 0x5EED1234u;
    const auto next = [&draw](std::uint32_t n) {
        // Unsigned arithmetic wraps at 32 bits on purpose. The low eight bits are dropped below
        // because they repeat soonest in a generator of this kind; the answer lies from 0 to n -
        // 1, and n must not be 0.
        draw = draw * 1664525u + 1013904223u;
        return (draw >> 8) % n;
    };
    const auto address = [&](int i) {
        return i % 3 == 0 ? st::ipAddress(0x0A140100u | std::uint32_t(20 + i), 524)
                          : st::ipxAddress(0x0000A1B0u + std::uint32_t(i % 2),
                                           0x00001B2C3D00ull + std::uint64_t(i) * 7, 0x4003);
    };

    // The server itself keeps its logs open.
    b.openFile(fs1, QStringLiteral("SYS:SYSTEM\\SYS$LOG.ERR"), 0,
               st::OpenMode{.task = 0, .accessControl = 0x03 | 0x08});
    // Connection 0 with task 0 stands for the server itself, so these files are open without any
    // station.
    b.openFile(fs1, QStringLiteral("SYS:VOL$LOG.ERR"), 0,
               st::OpenMode{.task = 0, .accessControl = 0x03 | 0x08});

    const QString lindqvist = dn("KLINDQVIST", "HQ");
    const QString budget = QStringLiteral("DATA:SHARED\\Budget 2026.xlsx");
    StationSettings keeper;
    keeper.user = lindqvist;
    keeper.address = st::ipAddress(0x0A140117u, 524);
    keeper.bytesRead = 48'213'400;
    keeper.bytesWritten = 3'118'240;
    keeper.requests = 41'877;
    keeper.lastRequest = b.now().addSecs(-40);
    keeper.files = {{budget, st::OpenMode{.task = 2,
                                          .lockType = 1,
                                          .accessControl = 0x0B,
                                          .lockFlag = 0xFE,
                                          .nameSpace = nwc::NsLong}},
                    {QStringLiteral("DATA:SHARED\\~$Budget 2026.xlsx"),
                     st::OpenMode{.task = 2, .accessControl = 0x03, .nameSpace = nwc::NsLong}}};
    keeper.locks = {{2, 0x01, "ORVEK.BUDGET.2026"}};
    keeper.semaphores = {{"WP_SHARED", 1, 2}};
    // The record locks name the same workbook that this station has open above, under the same
    // task 2.
    keeper.recordLocks = {{budget, st::RecordLock{0, 2, 0x01, 0, 4095}},
                          {budget, st::RecordLock{0, 2, 0x01, 16384, 20479}}};
    b.station(fs1, keeper);
    // Someone waits for the same semaphore.
    StationSettings waiter;
    waiter.user = dn("AHOLM", "HQ");
    waiter.address = st::ipxAddress(0x0000A1B0u, 0x00001B2C3D4Eull, 0x4003);
    waiter.semaphores = {{"WP_SHARED", 1, 1}};
    waiter.files = {
        {budget, st::OpenMode{.task = 1, .accessControl = 0x01, .nameSpace = nwc::NsLong}}};
    // Both stations have to hold the semaphore before the call below sets its value, since that
    // value tells of a wait between them.
    b.station(fs1, waiter);
    // The semaphore has a task waiting on it.
    st::setSemaphoreValue(b.db(), server::servers::require(b.db(), fs1), "WP_SHARED", -1);
    // A station that takes no messages.
    StationSettings quiet;
    quiet.user = dn("MVIRTA", "HQ");
    quiet.address = st::ipAddress(0x0A14012Du, 524);
    quiet.refusesMessages = true;
    quiet.files = {{QStringLiteral("DATA:USERS\\MVIRTA\\Server inventory.txt"),
                    st::OpenMode{.task = 1, .accessControl = 0x03, .nameSpace = nwc::NsLong}}};
    b.station(fs1, quiet);

    // The files the crowd and the simulation may open. addSystemVolume and addFs1Data make them,
    // so the paths have to match theirs. The locked budget workbook is left out, so that no random
    // opening lands on it.
    const QStringList fs1Files = {
        QStringLiteral("SYS:LOGIN\\LOGIN.EXE"),
        QStringLiteral("SYS:ETC\\HOSTS"),
        QStringLiteral("DATA:SHARED\\Company Handbook.pdf"),
        QStringLiteral("DATA:SHARED\\Quarterly Reports\\Q4 Summary.docx"),
        QStringLiteral("DATA:SHARED\\Quarterly Reports\\Q1 Sales.xlsx"),
        QStringLiteral("DATA:SHARED\\Templates\\Letterhead.dot"),
        QStringLiteral("DATA:SHARED\\Templates\\Invoice.xlt"),
        QStringLiteral("DATA:SHARED\\Sales\\Customer Contacts.xlsx"),
        QStringLiteral("DATA:APPS\\Office\\Setup.exe"),
        QStringLiteral("DATA:APPS\\Office\\Read me first.txt"),
        QStringLiteral("DATA:APPS\\Virus Scanner\\Update.exe"),
        QStringLiteral("DATA:USERS\\AHOLM\\Board meeting March.docx"),
    };
    // The crowd: some log in twice, a few never log in.
    for (int i = 0; i < 34 && !users.isEmpty(); ++i) {
        StationSettings crowd;
        crowd.simulated = true;
        // Stations 4, 13, 22 and 31 stay without a user. Stations 7, 14, 21 and 28 draw from the
        // first eight users only, which makes second connections of the same user likely; the list
        // therefore has to hold at least eight.
        if (i % 9 != 4)
            crowd.user = i % 7 == 0 && i > 0
                             ? users.at(qsizetype(next(8)))
                             : users.at(qsizetype(next(std::uint32_t(users.size()))));
        crowd.address = address(i);
        crowd.requests = 50 + next(20000);
        // The traffic is derived from the number of requests, 600 to 3599 bytes read and up to 499
        // written for each, so that the figures of one station fit together.
        crowd.bytesRead = std::uint64_t(crowd.requests) * (600 + next(3000));
        crowd.bytesWritten = std::uint64_t(crowd.requests) * next(500);
        // Up to 5399 seconds ago, just under an hour and a half. The cast comes before the minus
        // sign because negating the unsigned number would give a huge positive one.
        crowd.lastRequest = b.now().addSecs(-std::int64_t(next(5400)));
        // A logged-in station opens none to three files, possibly the same one twice; one without
        // a user opens none.
        if (!crowd.user.isEmpty())
            for (std::uint32_t f = next(4); f > 0; --f)
                crowd.files.append({fs1Files.at(qsizetype(next(std::uint32_t(fs1Files.size())))),
                                    st::OpenMode{.task = std::uint16_t(1 + next(3)),
                                                 .accessControl = std::uint8_t(next(3) ? 1 : 3),
                                                 .nameSpace = nwc::NsLong}});
        // True for stations 5, 16 and 27; the semaphore below goes to 6, 19 and 32. These six all
        // have a user.
        if (i % 11 == 5)
            crowd.locks = {{1, 0x02, "ORVEK.DB.CUSTOMERS"}};
        if (i % 13 == 6)
            crowd.semaphores = {{"MAIL.QUEUE", 2, 1}};
        b.station(fs1, crowd);
    }
    // The simulation gets the same list, so that it too opens files that exist.
    b.simulate(fs1, 40, fs1Files);
    b.simulate(QStringLiteral("FS2"), 10,
               {QStringLiteral("SYS:LOGIN\\LOGIN.EXE"),
                QStringLiteral("VOL1:OFFERS\\2026\\Offer Nordic Oy.doc"),
                QStringLiteral("VOL1:OFFERS\\2026\\Offer Baltic Trade.doc"),
                QStringLiteral("VOL1:OFFERS\\Price List.xls")});
    b.simulate(QStringLiteral("LEGACY"), 4,
               {QStringLiteral("SYS:LOGIN\\LOGIN.EXE"), QStringLiteral("SYS:ACCTDATA\\LEDGER.DBF"),
                QStringLiteral("SYS:ACCTDATA\\REPORTS\\YEAREND.TXT")});
}

// Drafts of the quarterly reports deleted over the last weeks, enough to page through, to
// salvage and to purge: by their authors, and by Risto, who has left since (his user is gone,
// so his id, as creator and as deletor, names no object); and a budget sheet that had trustees
// of its own. Risto comes and goes last of all, so that every other object keeps its id.
void addDeletedDrafts(Builder &b)
{
    const QString fs1 = QStringLiteral("FS1");
    const QString folder = QStringLiteral("DATA:SHARED\\Quarterly Reports\\");
    const QString gone = dn("RLAAKSO", "HQ");
    // Made here and not with the staff, and after treeUsers has been read, so this user is in no
    // group and in no station's login.
    addPerson(b, gone, QStringLiteral("Risto"), QStringLiteral("Laakso"),
              QStringLiteral("Accountant"), QStringLiteral("+358 9 4250 141"));
    const QString authors[] = {dn("KLINDQVIST", "HQ"), dn("TSAARI", "SALES"), dn("AHOLM", "HQ"),
                               gone};
    VolumeWriter w(b, fs1);
    for (int n = 1; n <= 40; ++n) {
        // The remainder runs 1, 2, 3, 0, so each of the four authors writes ten of the forty
        // drafts.
        const QString &author = authors[n % 4];
        const QString path =
            folder + QStringLiteral("Draft %1.docx").arg(n, 2, 10, QLatin1Char('0'));
        // The first draft is 59 days old and the last 20. Each is deleted 15 days after it was
        // made, from 44 down to 5 days ago.
        w.text(path, QStringLiteral("Quarterly report, draft %1\n").arg(n), 60 - n, nwc::FA_ARCHIVE,
               author);
        // Every third draft, 13 of the 40, is deleted by the leaver whoever wrote it; the others
        // by their authors.
        deleteAsOf(b, fs1, path, n % 3 == 0 ? gone : author, 45 - n);
    }
    const QString budget = folder + QStringLiteral("Budget draft.xlsx");
    w.text(budget, QStringLiteral("Item;Budget\nStaff;1100000\n"), 50, nwc::FA_ARCHIVE,
           dn("KLINDQVIST", "HQ"))
        .trustee(budget, dn("TSAARI", "SALES"), ReadWrite)
        .trustee(budget, dn("MANAGEMENT", "HQ"), ReadScan);
    deleteAsOf(b, fs1, budget, dn("KLINDQVIST", "HQ"), 8);

    const server::servers::Server server = server::servers::require(b.db(), fs1);
    // Translates the id by which the server knows the user into the key of the row in the
    // database; the two are different numbers.
    const auto key = server::servers::objectKey(server, b.idOn(fs1, gone));
    if (!key)
        throw server::LabError("the default network's leaver has no object");
    // Has to come after the last draft, because looking up the leaver as owner or deletor needs
    // the object. The files keep the id they were given.
    b.db().query("DELETE FROM objects WHERE id = ?", *key).run();
}

} // namespace

// The order is part of the result. The tree comes before the servers that join it, and both before
// the volumes, whose owners and trustees are looked up; module files come before the start that
// loads them.
void buildDefaultNetwork(Builder &b)
{
    addTree(b);
    addServers(b);
    addVolumes(b);
    addAgents(b);
    // Before the start as well, so that the scheduler's events and log are in place when
    // AUTOEXEC.NCF loads it.
    addSchedule(b);
    startDefaultServers(b);
    damageUpsMonitor(b);
    addDefaultLanBoards(b);
    // The stations come after the volumes, since they open files there, and the workstation's own
    // logins fall between the first stations and the crowd.
    addStations(b);
    addWorkstation(b);
    addBusyStations(b);
    addDeletedDrafts(b);
}

} // namespace lab::network
