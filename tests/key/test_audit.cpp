// tallowick-key audit over real images: what a scorer could read from the copies is found,
// and a clean blind gives nothing.
#include "fake_message_boxes.h"
#include "file_helpers.h"
#include "key_fixture.h"
#include "recording_progress.h"
#include "string_plan_list.h"

#include "job/copy_run.h"
#include "job/mapping_list_file.h"
#include "platform/posix_file_system.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Bytes = QList<QByteArray>;

namespace {

constexpr int kPerFolder = 20;
constexpr int kCopies = 2 * kPerFolder;
const Bytes kFolders {"alpha", "beta"};

// A fixed shuffle of 0..n-1: an order with no tie to any other, the same on every run.
std::vector<int> shuffled(int n, quint32 seed)
{
    std::vector<int> out(static_cast<size_t>(n));
    std::iota(out.begin(), out.end(), 0);
    QRandomGenerator random(seed);
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

// A grey JPEG of `side` pixels square, made by ImageMagick (through posix_spawn, which the
// thread sanitizer allows after the audit's threads).
[[nodiscard]] bool makeJpeg(const QByteArray& path, int side)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const pid_t child =
        spawnInCLocale({"convert", "-size",
                        QByteArray::number(side) + 'x' + QByteArray::number(side), "xc:gray", path},
                       actions);
    ::posix_spawn_file_actions_destroy(&actions);
    return exitStatusOf(child) == 0;
}

// Sets the fields of `tags` (name, value) in the image file, through the image library.
[[nodiscard]] bool setTags(const QByteArray& path,
                           const QList<std::pair<QByteArray, QByteArray>>& tags)
{
    try {
        const auto image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        for (const auto& [name, value] : tags) {
            if (name.startsWith("Xmp."))
                image->xmpData()[name.toStdString()] = value.toStdString();
            else
                image->exifData()[name.toStdString()] = value.toStdString();
        }
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A blind of kCopies JPEGs, kPerFolder in each of in/alpha and in/beta (img0.jpg ...), copied
// into out/ under shuffled numbers and in a shuffled order, and its key.
struct Blind {
    ByteNamedTempDir dir;
    Bytes sources;
    Bytes copies;
    std::vector<int> numbers = shuffled(kCopies, 1);

    QByteArray copyName(int row) const
    {
        return QByteArray::number(numbers[static_cast<size_t>(row)]).rightJustified(4, '0') +
            ".jpg";
    }
    QByteArray key() const { return dir.bytes("key.txt"); }
};

}  // namespace

class TestAudit : public QObject {
    Q_OBJECT
private slots:
    void findings_data();
    void findings();
    void copyRunIntoTmpfs();
};

void TestAudit::findings_data()
{
    QTest::addColumn<QByteArray>("dates");  // DateTimeOriginal: "", "key order", "shuffled"
    QTest::addColumn<bool>("twoSizes");  // the folders' images at two sizes
    QTest::addColumn<QByteArray>("field");  // a field set on row 7 ...
    QTest::addColumn<QByteArray>("value");  // ... to this ("@": its source's name, no extension)
    QTest::addColumn<bool>("gone");  // row 7's copy removed
    QTest::addColumn<int>("status");
    QTest::addColumn<Bytes>("lines");  // all it prints; "@": row 7's copy

    const QByteArray nothing("40 copies; nothing found that gives the blind away");
    QTest::newRow("date in the key's order")
        << QByteArray("key order") << false << QByteArray() << QByteArray() << false << 1
        << Bytes {"Exif.Photo.DateTimeOriginal: sorting the copies by it gives the key's order "
                  "back (rho 1.00 over 40 copies)",
                  "40 copies; findings that give the blind away: 1"};
    QTest::newRow("date in a random order") << QByteArray("shuffled") << false << QByteArray()
                                            << QByteArray() << false << 0 << Bytes {nothing};
    QTest::newRow("name in Xmp.dc.title")
        << QByteArray() << false << QByteArray("Xmp.dc.title") << QByteArray("@") << false << 1
        << Bytes {"Xmp.dc.title of @ holds its source's name",
                  "40 copies; findings that give the blind away: 1"};
    QTest::newRow("name in ImageDescription")
        << QByteArray() << false << QByteArray("Exif.Image.ImageDescription")
        << QByteArray("Scan of @, left side") << false << 1
        << Bytes {"Exif.Image.ImageDescription of @ holds its source's name",
                  "40 copies; findings that give the blind away: 1"};
    QTest::newRow("folder in ImageDescription")
        << QByteArray() << false << QByteArray("Exif.Image.ImageDescription")
        << QByteArray("site ALPHA") << false << 1
        << Bytes {"Exif.Image.ImageDescription of @ holds the name of its source's folder",
                  "40 copies; findings that give the blind away: 1"};
    // Part of a longer word, or another source's name: not its own.
    QTest::newRow("names only inside other words")
        << QByteArray() << false << QByteArray("Exif.Image.ImageDescription")
        << QByteArray("alphabet img70 @x") << false << 0 << Bytes {nothing};
    // Each half of the key tied at one size: rho is that of tied ranks taken at their mean.
    QTest::newRow("two sizes that split the folders")
        << QByteArray() << true << QByteArray() << QByteArray() << false << 1
        << Bytes {"size: sorting the copies by it gives the key's order back (rho 0.87 over 40 "
                  "copies)",
                  "size: its 2 values sort the copies into the sources' folders (Cramer's V "
                  "1.00 over 40 copies)",
                  "40 copies; findings that give the blind away: 2"};
    // A copy that cannot be read leaves the audit incomplete.
    QTest::newRow("a copy missing") << QByteArray() << false << QByteArray() << QByteArray() << true
                                    << 2 << Bytes {nothing + "; 1 copies not audited"};
    QTest::newRow("no metadata, copies in a random order")
        << QByteArray() << false << QByteArray() << QByteArray() << false << 0 << Bytes {nothing};
}

void TestAudit::findings()
{
    QFETCH(QByteArray, dates);
    QFETCH(bool, twoSizes);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    QFETCH(bool, gone);
    QFETCH(int, status);
    QFETCH(Bytes, lines);
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        QSKIP("needs ImageMagick (convert)");

    Blind blind;
    const QByteArray small = blind.dir.bytes("small.jpg");
    const QByteArray large = blind.dir.bytes("large.jpg");
    QVERIFY(makeJpeg(small, 16));
    QVERIFY(makeJpeg(large, 24));
    QVERIFY(QDir().mkpath(QString::fromUtf8(blind.dir.bytes("out"))));
    // As root the copies go on a tmpfs, which lists a folder in the order its entries were
    // made: the listing order is then the copies' fixed shuffle on every machine, not the hash
    // order of a file system's own seed, which would cross the threshold now and then.
    const QByteArray out = blind.dir.bytes("out");
    const bool mounted =
        ::geteuid() == 0 && ::mount("tmpfs", out.constData(), "tmpfs", 0, "size=8m,mode=0755") == 0;
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> unmount(
        mounted ? &out : nullptr,
        [](const QByteArray* at) { ::umount2(at->constData(), MNT_DETACH); });
    const std::vector<int> dateOrder = shuffled(kCopies, 2);
    QByteArray key;
    for (int row = 0; row < kCopies; ++row) {
        const QByteArray& folder = kFolders[row / kPerFolder];
        QVERIFY(QDir().mkpath(QString::fromUtf8(blind.dir.bytes("in/" + folder))));
        const QByteArray stem = "img" + QByteArray::number(row % kPerFolder);
        const QByteArray source = blind.dir.bytes("in/" + folder + '/' + stem + ".jpg");
        QVERIFY(copyBytes(twoSizes && row >= kPerFolder ? large : small, source));
        QList<std::pair<QByteArray, QByteArray>> tags;
        if (!dates.isEmpty()) {
            const int minute = dates == "key order" ? row : dateOrder[static_cast<size_t>(row)];
            tags.append(
                {"Exif.Photo.DateTimeOriginal",
                 "2024:05:06 10:" + QByteArray::number(minute).rightJustified(2, '0') + ":00"});
        }
        if (!field.isEmpty() && row == 7)
            tags.append({field, QByteArray(value).replace('@', stem)});
        if (!tags.isEmpty())
            QVERIFY(setTags(source, tags));
        // One time for every source, so that their modification times give no order.
        const timespec sourceTime[2] = {{1700000000, 0}, {1700000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, source.constData(), sourceTime, 0), 0);
        blind.sources.append(source);
        blind.copies.append(blind.dir.bytes("out/" + blind.copyName(row)));
        key += (row ? "\r\n" : "") + source + " -> " + blind.copies.back();
    }
    QVERIFY(writeFileBytes(blind.key(), key));
    for (const int row : shuffled(kCopies, 3))
        QVERIFY(copyBytes(blind.sources[row], blind.copies[row]));

    if (gone)
        QCOMPARE(::unlink(blind.copies[7].constData()), 0);

    const KeyRun run = runKey({"audit", blind.key()});
    QCOMPARE(run.err, gone ? blind.copies[7] + ": missing; not audited\n" : QByteArray());
    QVERIFY2(run.status == status, run.out.constData());
    Bytes expected = lines;
    for (QByteArray& line : expected)
        line.replace('@', blind.copyName(7));
    const Bytes got = run.out.split('\n');
    QVERIFY2(got.endsWith(QByteArray()), run.out.constData());
    QCOMPARE(got.first(got.size() - 1), expected);
    // --quiet: the findings alone.
    const KeyRun quiet = runKey({"audit", blind.key(), "--quiet"});
    QCOMPARE(quiet.status, status);
    QCOMPARE(quiet.out, run.out.first(run.out.lastIndexOf('\n', run.out.size() - 2) + 1));
}

// The program's own copy run into a fresh tmpfs leaves nothing in the copies or their folder
// that ranks with the sources.
void TestAudit::copyRunIntoTmpfs()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a tmpfs");
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    QVERIFY(QDir().mkpath(src) && QDir().mkpath(dst));
    if (::mount("tmpfs", QFile::encodeName(dst).constData(), "tmpfs", 0, "size=8m,mode=0755") != 0)
        QSKIP("tmpfs cannot be mounted here");
    const std::unique_ptr<void, void (*)(void*)> mounted(&tmp, [](void* dir) {
        ::umount2(
            QFile::encodeName(static_cast<QTemporaryDir*>(dir)->filePath(QStringLiteral("dst")))
                .constData(),
            MNT_DETACH);
    });
    constexpr int kRows = 100;
    StringPlanList bat1;
    StringPlanList bat2;
    const std::vector<int> numbers = shuffled(kRows, 4);
    for (int row = 0; row < kRows; ++row) {
        const QString source = src + QStringLiteral("/file %1.bin").arg(row);
        QVERIFY(writeFile(source, QByteArray(1000, static_cast<char>('a' + row % 26))));
        bat1.append(source);
        bat2.append(
            dst +
            QStringLiteral("/%1.jpg").arg(numbers[static_cast<size_t>(row)], 4, 10, QChar(u'0')));
    }
    const PlanWindow window {bat1, bat2, [&] { return src; }, [&] { return dst; },
                             [] { return QStringLiteral("jpg"); }};
    PosixFileSystem fs;
    FakeMessageBoxes boxes;
    RecordingProgress progress;
    // A fixed copy order, as random as a drawn one but the same on every run: a drawn one
    // would cross the audit's 1-in-1,000 threshold by chance now and then.
    CopyRun copyRun(window, fs, boxes, nullptr, [](int n) { return shuffled(n, 5); });
    QCOMPARE(copyRun.run(progress, [] {}), 0);
    const QByteArray key = QFile::encodeName(tmp.filePath(QStringLiteral("key.txt")));
    QVERIFY(writeFileBytes(key, MappingListFile::bytes(bat1, bat2)));

    const KeyRun run = runKey({"audit", key});
    QCOMPARE(run.out, QByteArray("100 copies; nothing found that gives the blind away\n"));
    QCOMPARE(run.status, 0);
}

QTEST_GUILESS_MAIN(TestAudit)
#include "test_audit.moc"
