/*
 * Checks the small platform helpers one by one: random numbers, error descriptions, conversion
 * between file-name bytes and text, conversion to the locale's narrow text, and writing a whole
 * buffer to a descriptor. A slot whose name ends in _data fills a table, and the slot of the same
 * name without that ending runs once for each row. The conversions depend on the process-wide
 * locale, so tests that change it put C.UTF-8 back for those that follow. A failed check returns
 * from the slot at once, which decides where locales are restored and threads joined.
 */
#include "platform/clock_random_source.h"
#include "platform/file_descriptor.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"
#include "platform/sys_error.h"
#include "platform/write_all.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Maps a byte to a lone low surrogate, so 0xFF becomes U+DCFF. Valid UTF-8 never decodes to such a
// code unit, so an escape can't be mistaken for ordinary text.
QString escaped(unsigned char byte)
{
    return QString(QChar(char16_t(0xDC00 + byte)));
}

// Sets a locale for one test and puts UTF-8 back afterwards.
class LocaleScope {
public:
    // setlocale returns null and leaves the locale as it was when the name is unknown, so a caller
    // has to look at ok() before it relies on the locale.
    explicit LocaleScope(const char* name) : m_ok(std::setlocale(LC_ALL, name) != nullptr) {}
    ~LocaleScope() { std::setlocale(LC_ALL, "C.UTF-8"); }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

}  // namespace

class TestPlatformBasics : public QObject {
    Q_OBJECT

private slots:
    void randomInRangeAndNeverRepeats()
    {
        ClockRandomSource random;
        // Lies outside the range of a draw, so the first comparison can't fail by chance.
        double last = -1;
        int bins[10] = {};
        const int draws = 200000;
        for (int i = 0; i < draws; ++i) {
            const double r = random.next();
            // The upper bound also keeps the bin index below within 0 to 9: a draw of 0.97 goes to
            // bin 9, while 1.0 would write past the array.
            QVERIFY(r >= 0.0 && r < 1.0);
            // Compares neighbouring draws only; an equal value further back would not be noticed.
            QVERIFY(r != last);
            last = r;
            ++bins[static_cast<int>(r * 10)];
        }
        // Uniform: chi-square over ten bins, far below what any real bias gives.
        double chi = 0;
        // Each bin is expected to hold 20000 draws. A bin with 20200 adds 200 * 200 / 20000 = 2 to
        // the sum.
        for (int count : bins)
            chi += (count - draws / 10.0) * (count - draws / 10.0) / (draws / 10.0);
        QVERIFY2(chi < 40, qPrintable(QString::number(chi)));
    }

    void twoSourcesStartedTogetherDiffer()
    {
        // Both are constructed back to back, so a seed taken from a coarse clock alone would give
        // them the same first number.
        ClockRandomSource a, b;
        QVERIFY(a.next() != b.next());
    }

    // A system error: our number, its Russian description, then the system's own wording.
    void errnoMapping_data()
    {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("lead");
        QTest::newRow("exists") << EEXIST << ErrorNumber::FileAlreadyExists
                                << QStringLiteral("Файл уже существует");
        QTest::newRow("no entry") << ENOENT << ErrorNumber::PathNotFound
                                  << QStringLiteral("Путь не найден");
        QTest::newRow("access") << EACCES << ErrorNumber::PermissionDenied
                                << QStringLiteral("Доступ запрещён");
        // Shares its number and Russian text with EACCES; only the system wording in brackets
        // tells the two apart.
        QTest::newRow("read-only")
            << EROFS << ErrorNumber::PermissionDenied << QStringLiteral("Доступ запрещён");
        QTest::newRow("full") << ENOSPC << ErrorNumber::DiskFull << QStringLiteral("Диск заполнен");
        QTest::newRow("too long") << ENAMETOOLONG << ErrorNumber::BadFileName
                                  << QStringLiteral("Недопустимое имя файла");
        QTest::newRow("other") << ELOOP << ErrorNumber::PathFileAccessError
                               << QStringLiteral("Ошибка доступа к пути или файлу");
    }
    void errnoMapping()
    {
        QFETCH(int, err);
        QFETCH(int, number);
        QFETCH(QString, lead);
        const SysError e = SysError::fromErrno(err);
        QCOMPARE(e.number(), number);
        // The expected wording comes from strerror at run time, so the test holds whatever
        // language the system messages are in.
        QCOMPARE(e.description(),
                 lead + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(err)) + u')');
    }

    // Every description of the table is Russian: no word of it in Latin letters.
    void describedNumbers()
    {
        using namespace ErrorNumber;
        // The numbers are listed by hand, so a new constant is covered only once it is added here.
        for (int number : {InvalidArgument, Overflow, OutOfMemory, SubscriptOutOfRange, BadFileName,
                           FileNotFound, DeviceIoError, FileAlreadyExists, DiskFull,
                           DeviceUnavailable, PermissionDenied, PathFileAccessError, PathNotFound,
                           PrinterError, PrinterInfo, CancelError, CannotStart, NotInCodeSet}) {
            const QString text = SysError(number).description();
            QVERIFY2(!text.isEmpty(), qPrintable(QString::number(number)));
            // Only ASCII letters count as Latin here; digits, spaces and punctuation may appear in
            // a description.
            QVERIFY2(std::none_of(text.cbegin(), text.cend(),
                                  [](QChar c) { return c.isLetter() && c.unicode() < 0x80; }),
                     qPrintable(text));
        }
        QCOMPARE(SysError(58).description(), QStringLiteral("Файл уже существует"));
        // A number outside the table gives an empty text, not an error or a general phrase.
        QVERIFY(SysError::describe(12345).isEmpty());
    }

    // Bytes read as a path and given back are the same bytes; the text of valid UTF-8 is the
    // ordinary text, and each other byte an escape of its own.
    void pathBytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("/tmp/a b.txt") << QStringLiteral("/tmp/a b.txt");
        QTest::newRow("cyrillic and emoji")
            << QByteArray("\xD0\x9F\xD0\xB0\xF0\x9F\x98\x80") << QStringLiteral("Па😀");
        QTest::newRow("replacement character itself")
            << QByteArray("x\xEF\xBF\xBD") << QStringLiteral("x\uFFFD");
        QTest::newRow("lone bytes")
            << QByteArray("x\xFF\xFE") << "x" + escaped(0xFF) + escaped(0xFE);
        QTest::newRow("latin-1 e acute") << QByteArray("caf\xE9") << "caf" + escaped(0xE9);
        QTest::newRow("cut sequence") << QByteArray("\xD0") << escaped(0xD0);
        // 0xE2 announces two continuation bytes but only 0x82 follows. Both bytes are escaped
        // separately, and the x after them must not be swallowed.
        QTest::newRow("cut before ascii")
            << QByteArray("\xE2\x82x") << escaped(0xE2) + escaped(0x82) + "x";
        // Decoded loosely, these two bytes would give 0x2F, a slash that the file name does not
        // contain.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << escaped(0xC0) + escaped(0xAF);
        QTest::newRow("overlong three")
            << QByteArray("\xE0\x80\xAF") << escaped(0xE0) + escaped(0x80) + escaped(0xAF);
        // Taken literally the three bytes encode U+DCFF, which is already the escape of the single
        // byte 0xFF. Two different names would then read as one text.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xB3\xBF") << escaped(0xED) + escaped(0xB3) + escaped(0xBF);
        // The bits add up to 0x110000, one past the last code point.
        QTest::newRow("above U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80")
            << escaped(0xF4) + escaped(0x90) + escaped(0x80) + escaped(0x80);
        // The literal is split because b is a hexadecimal digit and would otherwise be read as
        // part of the \x80 escape.
        QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                          "b")
                                            << "a" + escaped(0x80) + "b";
        QTest::newRow("control characters")
            << QByteArray("a\r\nb\x01") << QStringLiteral("a\r\nb\x01");
    }
    void pathBytesRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Both directions are checked against the table, so two errors that cancel each other out
        // can't pass as a round trip.
        QCOMPARE(PathBytes::decodeUtf8(bytes), text);
        QCOMPARE(PathBytes::encodeUtf8(text), std::optional<QByteArray>(bytes));
    }

    void pathBytesNamesNoPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "x";
        QTest::newRow("high surrogate at the end") << "x" + QString(QChar(0xD83D));
        // 0xDC41 would stand for the byte 0x41, the letter A. ASCII needs no escape, and accepting
        // one would give the same name two texts.
        QTest::newRow("low surrogate below the escapes") << QString(QChar(0xDC41));
        // 0xDC00 + 0x100: there is no byte with that value.
        QTest::newRow("low surrogate above the escapes") << QString(QChar(0xDD00));
        // These two escapes would read back as one "é".
        QTest::newRow("escapes making valid UTF-8") << escaped(0xC3) + escaped(0xA9);
    }
    void pathBytesNamesNoPath()
    {
        QFETCH(QString, text);
        // Encoding answers with an empty optional for text that no file name could have produced.
        QVERIFY(!PathBytes::encodeUtf8(text));
    }

    // In every locale, every two-byte name reads as a text of its own and comes back as
    // itself.
    void pathBytesAllPairs_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("UTF-8") << QByteArray("C.UTF-8");
        QTest::newRow("C") << QByteArray("C");
        QTest::newRow("CP1251") << QByteArray("ru_RU.CP1251");
    }
    void pathBytesAllPairs()
    {
        QFETCH(QByteArray, locale);
        LocaleScope scope(locale.constData());
        if (!scope.ok())
            QSKIP("the locale is not generated on this machine");
        // Collects every decoded text. All 256 * 256 = 65536 must differ, or two files could show
        // the same name.
        QSet<QString> seen;
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                const char pair[2] = {char(a), char(b)};
                // The length is given because the pair has no terminator and either byte may be
                // zero.
                const QByteArray bytes(pair, 2);
                const QString text = PathBytes::decode(bytes);
                QCOMPARE(PathBytes::encode(text), std::optional<QByteArray>(bytes));
                seen.insert(text);
            }
        }
        QCOMPARE(seen.size(), 65536);
        // A single-byte code set reads its own letters; UTF-8 (the C locale too) reads UTF-8.
        const bool cp1251 = locale.contains("CP1251");
        // In CP1251 these bytes are two letters. In UTF-8, 0xCF needs a continuation byte and 0xE0
        // is not one, so both become escapes.
        QCOMPARE(PathBytes::decode("\xCF\xE0"),
                 cp1251 ? QStringLiteral("Па") : PathBytes::decodeUtf8("\xCF\xE0"));
        QCOMPARE(PathBytes::encode(QStringLiteral("Па")),
                 std::optional<QByteArray>(cp1251 ? "\xCF\xE0" : "\xD0\x9F\xD0\xB0"));
    }

    void exactTextUtf8()
    {
        LocaleScope locale("C.UTF-8");
        const QString path = "/in/x" + escaped(0xFF) + QStringLiteral("ф");
        QCOMPARE(NarrowText::encodeText(path), std::optional<QByteArray>("/in/x\xFF\xD1\x84"));
        QCOMPARE(NarrowText::encodePath(path), NarrowText::encodeText(path));
        QCOMPARE(NarrowText::decodePath("/in/x\xFF\xD1\x84"), path);
        // The length of 8 takes in the zero byte and the text after it; without it the array would
        // end at the zero and the test would show nothing.
        QCOMPARE(NarrowText::decodePathUpToNul(QByteArray("/a\xFE\0rest", 8)),
                 "/a" + escaped(0xFE));
    }

    // In a single-byte code page a character it lacks is never "?": the exact forms fail.
    void exactTextCyrillicCodePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("narrow");  // empty: none
        // Whether encodePath accepts the text. It is stricter than encodeText, as the escaped byte
        // row shows: bytes exist, but they do not read back as the same text.
        QTest::addColumn<bool>("samePath");
        QTest::newRow("cyrillic") << QStringLiteral("/Исх/а.txt")
                                  << QByteArray("/\xC8\xF1\xF5/\xE0.txt") << true;
        QTest::newRow("e acute") << QStringLiteral("/café") << QByteArray() << false;
        QTest::newRow("check mark") << QStringLiteral("a ✓") << QByteArray() << false;
        // An escaped byte is written as itself, but reads back as "я": no path for a dialog.
        QTest::newRow("escaped byte") << "/x" + escaped(0xFF) << QByteArray("/x\xFF") << false;
    }
    void exactTextCyrillicCodePage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, narrow);
        QFETCH(bool, samePath);
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        const std::optional<QByteArray> bytes = NarrowText::encodeText(text);
        // An empty array in the table means no value is expected. This check comes first so that
        // the comparison below runs only on bytes that exist.
        QCOMPARE(bytes.has_value(), !narrow.isEmpty());
        if (bytes)
            QCOMPARE(*bytes, narrow);
        QCOMPARE(NarrowText::encodePath(text).has_value(), samePath);
    }

    void decodePathCyrillicCodePage()
    {
        LocaleScope locale("ru_RU.CP1251");
        if (!locale.ok())
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        // 0x98 is the one byte CP1251 leaves undefined: kept as its escape.
        QCOMPARE(NarrowText::decodePath("\xCF\xE0\x98"), QStringLiteral("Па") + escaped(0x98));
        QCOMPARE(NarrowText::encodeText(QStringLiteral("Па") + escaped(0x98)),
                 std::optional<QByteArray>("\xCF\xE0\x98"));
    }

    void narrowTextUtf8()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        const QString text = QStringLiteral("C:\\Папка с файлами\\ä.txt");
        QCOMPARE(NarrowText::encode(text), text.toUtf8());
        QCOMPARE(NarrowText::decode(text.toUtf8()), text);
    }

    void narrowTextCyrillicCodePage()
    {
        if (!std::setlocale(LC_ALL, "ru_RU.CP1251"))
            QSKIP("the ru_RU.CP1251 locale is not generated on this machine");
        const QByteArray bytes = NarrowText::encode(QStringLiteral("Привет ✓"));
        // Put back before the comparison, since a failing QCOMPARE leaves the function and would
        // skip it.
        std::setlocale(LC_ALL, "C.UTF-8");
        // One byte per Cyrillic letter; what the code page lacks becomes '?'.
        QCOMPARE(bytes, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 ?"));
        std::setlocale(LC_ALL, "ru_RU.CP1251");
        QCOMPARE(NarrowText::decode("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
        std::setlocale(LC_ALL, "C.UTF-8");
    }

    // A signal that comes once part of a write is through cuts the write short; the rest
    // follows, in order, and the answer is that all was written.
    void writeAllGoesOnAfterAShortWrite()
    {
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
        const int capacity = ::fcntl(writeEnd.get(), F_GETPIPE_SZ);
        QVERIFY(capacity > 0);
        // Four times what the pipe holds, so a blocking write can't finish until the reader starts
        // taking bytes.
        QByteArray bytes(4 * capacity, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide the usual block sizes. A lost
        // page of 4096 bytes shifts it by 80 places, so missing or swapped blocks show up.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 % 251);

        // Zeroed, so no flags are set; the handler is needed because SIGUSR1 would otherwise end
        // the process.
        struct sigaction interrupt {
        }, before {};
        interrupt.sa_handler = [](int) {};  // no SA_RESTART: the write returns what it did
        QCOMPARE(::sigaction(SIGUSR1, &interrupt, &before), 0);
        bool written = false;
        std::thread writer([&] {
            written = writeAll(writeEnd.get(), bytes);
            // Closing the write end is what lets the reading loop below see the end of the data;
            // otherwise its last read would wait forever.
            writeEnd.close();
        });
        // The pipe full: the writer waits in its first write with part of the bytes through.
        bool full = false;
        // Waits for at most 5000 naps of a millisecond. The result is only remembered here,
        // because leaving the function while the thread is still joinable would terminate the
        // program.
        for (int i = 0; i < 5000 && !full; ++i) {
            int queued = 0;
            full = ::ioctl(readEnd.get(), FIONREAD, &queued) == 0 && queued == capacity;
            if (!full)
                ::usleep(1000);
        }
        ::pthread_kill(writer.native_handle(), SIGUSR1);
        QByteArray got;
        char buffer[8192];
        // Zero bytes means the writer has closed its end. The signal may reach this loop as EINTR,
        // which is simply tried again; another error ends the reading.
        for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) != 0;)
            if (n > 0)
                got.append(buffer, n);
            else if (errno != EINTR)
                break;
        // The checks wait until here: after the join the thread's result can be read without a
        // race, and a failing check may return.
        writer.join();
        ::sigaction(SIGUSR1, &before, nullptr);
        QVERIFY(full);
        QVERIFY(written);
        QCOMPARE(got.size(), bytes.size());
        QVERIFY(got == bytes);
    }
};

QTEST_GUILESS_MAIN(TestPlatformBasics)
#include "test_platform_basics.moc"
