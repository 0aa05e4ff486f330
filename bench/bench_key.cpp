// tallowick-key check against sha256sum over the copies alone (which reads half the data), side
// by side on the same warm files: 10,000 copies of 4 KiB and 8 copies of 64 MiB. Then unblind of
// a 10,000-row table and list of a 10,000-row key, and unblind of a 100,000-row table against an
// awk join of the same files, time and peak memory; check against a parallel read of both trees
// (warm only: a cold read would need the whole machine's page cache dropped); audit of 10,000
// JPEG copies with Exif and XMP fields (needs ImageMagick's convert and the exiv2 command).
// Prints its result lines last.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

void writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(out.data()),
                                          static_cast<qsizetype>(size / 4));
    return out;
}

// A set of sources, exact copies under shuffled numbers, and the key between them.
struct Set {
    QString key;
    QStringList sources;
    QStringList copies;
};

Set makeSet(const QString& root, int count, qsizetype size)
{
    QDir().mkpath(root + QStringLiteral("/in"));
    QDir().mkpath(root + QStringLiteral("/out"));
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), *QRandomGenerator::global());
    Set set;
    QByteArray key;
    for (int i = 0; i < count; ++i) {
        const QByteArray data = randomBytes(size);
        const QString source = root + QStringLiteral("/in/file %1.dat").arg(i);
        const QString copy = root +
            QStringLiteral("/out/%1.jpg")
                .arg(numbers[static_cast<size_t>(i)], 4, 10, QLatin1Char('0'));
        writeWhole(source, data);
        writeWhole(copy, data);
        set.sources.append(source);
        set.copies.append(copy);
        if (i > 0)
            key += "\r\n";
        key += QFile::encodeName(source) + " -> " + QFile::encodeName(copy);
    }
    set.key = root + QStringLiteral("/key.txt");
    writeWhole(set.key, key);
    return set;
}

// Whether a command ran and ended with status 0.
bool ran(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// `count` JPEG sources with Exif and XMP fields, each its own capture time in a shuffled order,
// copied under shuffled numbers in a shuffled order (so the audit finds nothing), and the key;
// an empty key where convert or exiv2 is missing.
Set makeImageSet(const QString& root, int count)
{
    QDir().mkpath(root + QStringLiteral("/in"));
    QDir().mkpath(root + QStringLiteral("/out"));
    const QString base = root + QStringLiteral("/base.jpg");
    const QByteArray date("2024:01:01 00:00:00");
    if (!ran(QStringLiteral("convert"),
             {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("plasma:"), base}) ||
        !ran(QStringLiteral("exiv2"),
             {QStringLiteral("-M") + QStringLiteral("set Exif.Photo.DateTimeOriginal ") +
                  QString::fromLatin1(date),
              QStringLiteral("-Mset Exif.Image.Model Bench camera"),
              QStringLiteral("-Mset Exif.Photo.ExposureTime 1/125"),
              QStringLiteral("-Mset Xmp.dc.title A picture"),
              QStringLiteral("-Mset Xmp.xmpMM.DocumentID xmp.did:0123456789abcdef"), base}))
        return {};
    QFile file(base);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(date);
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::vector<int> times = numbers;
    std::vector<int> writeOrder = numbers;
    std::shuffle(numbers.begin(), numbers.end(), *QRandomGenerator::global());
    std::shuffle(times.begin(), times.end(), *QRandomGenerator::global());
    std::shuffle(writeOrder.begin(), writeOrder.end(), *QRandomGenerator::global());
    Set set;
    QByteArray key;
    QList<QByteArray> images;
    for (int i = 0; i < count; ++i) {
        QByteArray image = bytes;
        const int t = times[static_cast<size_t>(i)];
        image.replace(at, date.size(),
                      QStringLiteral("2024:01:%1 %2:%3:%4")
                          .arg(1 + t / 86400, 2, 10, QLatin1Char('0'))
                          .arg(t / 3600 % 24, 2, 10, QLatin1Char('0'))
                          .arg(t / 60 % 60, 2, 10, QLatin1Char('0'))
                          .arg(t % 60, 2, 10, QLatin1Char('0'))
                          .toLatin1());
        const QString source = root + QStringLiteral("/in/picture %1.jpg").arg(i);
        const QString copy = root +
            QStringLiteral("/out/%1.jpg")
                .arg(numbers[static_cast<size_t>(i)], 4, 10, QLatin1Char('0'));
        writeWhole(source, image);
        images.append(image);
        set.copies.append(copy);
        if (i > 0)
            key += "\r\n";
        key += QFile::encodeName(source) + " -> " + QFile::encodeName(copy);
    }
    for (const int i : writeOrder)
        writeWhole(set.copies[i], images[i]);
    set.key = root + QStringLiteral("/key.txt");
    writeWhole(set.key, key);
    return set;
}

// The best wall time of a few runs of a command, in seconds; its output is dropped.
double best(const QString& program, const QStringList& args, int runs = 5)
{
    double out = 1e9;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                         p.readAllStandardError().constData());
            std::exit(2);
        }
        out = std::min(out, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    return out;
}

// The best wall time of a few reads of both trees at once, one cat each: the floor a check that
// reads every source and copy can come down to.
double parallelRead(const Set& set, int runs = 5)
{
    double out = 1e9;
    for (int r = 0; r < runs; ++r) {
        QProcess sources;
        QProcess copies;
        sources.setStandardOutputFile(QProcess::nullDevice());
        copies.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        sources.start(QStringLiteral("cat"), set.sources);
        copies.start(QStringLiteral("cat"), set.copies);
        if (!sources.waitForFinished(600000) || !copies.waitForFinished(600000) ||
            sources.exitCode() != 0 || copies.exitCode() != 0) {
            std::fprintf(stderr, "cat failed\n");
            std::exit(2);
        }
        out = std::min(out, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    return out;
}

// The best wall time (seconds) and the largest peak memory (MiB) of a few runs of `args`, its
// output dropped. The peak comes from GNU time, which starts it from a small process of its
// own: a child started from this large one would count this one's pages as its own. No time
// there: no peak (-1).
struct Cost {
    double seconds = 1e9;
    double mebibytes = -1;
};

Cost cost(const QStringList& args, const QString& scratch, int runs = 5)
{
    Cost out;
    const QString time = QStringLiteral("/usr/bin/time");
    const bool measured = QFile::exists(time);
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QStringList command = args;
        const QString program = measured ? time : command.takeFirst();
        if (measured)
            command = QStringList {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"),
                                   scratch} +
                command;
        QElapsedTimer t;
        t.start();
        p.start(program, command);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(args.front()),
                         p.readAllStandardError().constData());
            std::exit(2);
        }
        out.seconds = std::min(out.seconds, static_cast<double>(t.nsecsElapsed()) / 1e9);
        if (measured) {
            QFile report(scratch);
            if (report.open(QIODevice::ReadOnly))
                out.mebibytes =
                    std::max(out.mebibytes, report.readAll().trimmed().toDouble() / 1024);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString key = QStringLiteral(TALLOWICK_KEY_PROGRAM);
    QTemporaryDir dir;
    std::fprintf(stderr, "making the files...\n");
    const Set small = makeSet(dir.filePath(QStringLiteral("small")), 10000, 4096);
    const Set large = makeSet(dir.filePath(QStringLiteral("large")), 8, 64 << 20);

    double ratio[2];
    std::array<double, 2> floorRatio {};
    const Set* sets[2] = {&small, &large};
    for (int s = 0; s < 2; ++s) {
        best(key, {QStringLiteral("check"), sets[s]->key}, 1);  // warm the page cache
        const double check = best(key, {QStringLiteral("check"), sets[s]->key});
        const double sha = best(QStringLiteral("sha256sum"), sets[s]->copies);
        std::printf("%s: key check %.3f s, sha256sum %.3f s\n", s == 0 ? "small" : "large", check,
                    sha);
        ratio[s] = check / sha;
        floorRatio[s] = check / parallelRead(*sets[s]);
    }

    // A results table naming every copy of the small set, one form of the name per row.
    QByteArray table("name,score\r\n");
    for (int i = 0; i < 10000; ++i)
        table += QByteArray::number(i) + (i % 2 ? ".jpg" : "") + ',' + QByteArray::number(i % 7) +
            "\r\n";
    const QString tablePath = dir.filePath(QStringLiteral("scores.csv"));
    writeWhole(tablePath, table);
    const double unblind = best(key, {QStringLiteral("unblind"), small.key, tablePath});
    const double list = best(key, {QStringLiteral("list"), small.key});

    // 100,000 rows over the 10,000-row key, beside awk joining the same files by file name.
    QByteArray large100k("name,score\r\n");
    for (int i = 0; i < 100000; ++i)
        large100k += QByteArray::number(i % 10000).rightJustified(4, '0') + ".jpg," +
            QByteArray::number(i % 7) + "\r\n";
    const QString largePath = dir.filePath(QStringLiteral("scores-100k.csv"));
    writeWhole(largePath, large100k);
    const QString scratch = dir.filePath(QStringLiteral("peak.txt"));
    const Cost ours = cost({key, QStringLiteral("unblind"), small.key, largePath}, scratch);
    const Cost awk = cost({QStringLiteral("awk"),
                           QStringLiteral("BEGIN { FS = \" -> \" } NR == FNR { sub(/\\r$/, \"\"); "
                                          "n = split($2, p, \"/\"); source[p[n]] = $1; next } "
                                          "FNR == 1 { print; next } { split($0, f, \",\"); "
                                          "print f[1] \",\" source[f[1]] \",\" f[2] }"),
                           small.key, largePath},
                          scratch);
    const Set images = makeImageSet(dir.filePath(QStringLiteral("images")), 10000);
    double audit = -1;
    if (!images.key.isEmpty()) {
        best(key, {QStringLiteral("audit"), images.key}, 1);  // warm the page cache
        audit = best(key, {QStringLiteral("audit"), images.key}, 3);
    }

    std::printf("key unblind 10000 rows: %.3f s, list 10000 rows: %.3f s (goal < 0.2 s each)\n",
                unblind, list);
    std::printf("key unblind 100000 rows: %.3f s %.1f MiB, awk join %.3f s %.1f MiB, ratio %.2f "
                "(goal <= 2.0 and < 50 MiB)\n",
                ours.seconds, ours.mebibytes, awk.seconds, awk.mebibytes,
                ours.seconds / awk.seconds);
    std::printf("key check/sha256sum ratio small: %.2f large: %.2f (goal <= 1.0)\n", ratio[0],
                ratio[1]);
    std::printf("key check/parallel read of both trees, warm, ratio small: %.2f large: %.2f "
                "(goal <= 1.2)\n",
                floorRatio[0], floorRatio[1]);
    if (audit < 0)
        std::printf("audit 10000 copies: skipped (needs convert and exiv2)\n");
    else
        std::printf("audit 10000 copies: %.3f s (goal: a few seconds)\n", audit);
    return 0;
}
