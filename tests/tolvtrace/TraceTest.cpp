/*
 * Checks the trace log from the outside: tests build settings, write entries through a log object
 * and then compare the text, size, names or permissions of the files that result. The fixture
 * gives a test its own folder and removes it afterwards, and its helpers build settings, render
 * records and read the log back. Later tests bring in several threads, two logs on one file, an
 * unusable path and a lock held by someone else. The last test needs no file and checks how
 * environment variables become settings.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <thread>

#include <tolvtrace/TolvTrace.h>
#include <tolvtrace/TraceLog.h>
#include <varnok/records/SendMail.h>

namespace fs = std::filesystem;
using Tolv::TraceLog;
using Tolv::TraceSettings;
using Varnok::SendMail;

namespace {

// Gives each test a path of its own. Only the path is prepared: the folder is not created here, so
// tests that put something into it create it first.
class TraceFile : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs and different tests apart.
        // Removing the folder beforehand matters because process ids are reused, and a leftover
        // log would mix old entries into the result.
        folder_ = fs::temp_directory_path() / ("tolvtrace-test-" + std::to_string(::getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The "state" level does not exist when the log starts, so any test that reads entries back
    // also shows that the log creates missing folders.
    [[nodiscard]] TraceSettings Settings(bool on) const {
        TraceSettings settings;
        settings.On = on;
        settings.FilePath = (folder_ / "state" / "trace.log").string();
        return settings;
    }
    // Reads while the log is still open, so the tests rely on an entry being in the file once the
    // write call has returned. A file that cannot be opened gives an empty string. Binary mode
    // leaves line endings as they were written.
    static std::string Read(const TraceLog& log) {
        std::ifstream in(log.FilePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Objects go through the same rendering as TOLV_TRACE's object form.
    template <class T>
    static void Trace(TraceLog& log, const T& object, int line = 378) {
        // The first flag marks the object as input, which appears as "[Eingabe]"; level 0 adds no
        // word. Of the path only "SendMail.cpp" reaches the entry, followed by the line number.
        log.WriteObject(Tolv::RenderForTrace(object), true, false, false, 0, line, "/src/varnok/SendMail.cpp",
                        "DoSendMail");
    }

    fs::path folder_;
};

SendMail::MailServerParamsSend SendRecord(const char* password) {
    SendMail::MailServerParamsSend r;
    r.Server = "smtp.example.org";
    r.User = "anna";
    r.Password = password;
    r.Port = 777;
    r.UseAuthentication = true;
    return r;
}

TEST_F(TraceFile, OffWritesNothingAndCreatesNoFile) {
    TraceLog log(Settings(false));
    EXPECT_FALSE(log.IsOn());
    log.WriteText("nichts", 1, "GetMail", "CheckConnectGet");
    Trace(log, SendRecord("geheim"));
    EXPECT_FALSE(fs::exists(log.FilePath()));
}

// The three flags stand for input, result and error, in that order. So true, false, true with
// level 42 becomes "[Eingabe, Fehler, Stufe 42]", while three false flags with level 0 leave out
// the brackets altogether.
TEST_F(TraceFile, OnWritesTimeThreadPlaceOperationFlagsAndText) {
    TraceLog log(Settings(true));
    log.WriteObject("Objekt", true, false, true, 42, 162, "/src/varnok/GetMail.cpp", "CheckConnectGet");
    log.WriteObject("Ergebnis", false, true, false, 0, 20, "SendMailExport.cpp", "SendMail");
    log.WriteObject("Notiz", false, false, false, 0, 581, "SendMail.cpp", "DoSendMail");
    log.WriteText("Unterhaltung", 243, "GetMail", "CheckConnectGet");
    const std::string text = Read(log);
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] )";
    // The flags and the level as words; none at all for a plain note.
    for (const std::string entry :
         {R"(GetMail\.cpp:162 CheckConnectGet \[Eingabe, Fehler, Stufe 42\]: Objekt\n)",
          R"(SendMailExport\.cpp:20 SendMail \[Ergebnis\]: Ergebnis\n)",
          R"(SendMail\.cpp:581 DoSendMail: Notiz\n)"}) {
        EXPECT_TRUE(std::regex_search(text, std::regex(stamp + entry))) << entry << "\n" << text;
    }
    EXPECT_TRUE(std::regex_search(text, std::regex(stamp + R"(GetMail:243 CheckConnectGet: Unterhaltung\n)")))
        << text;
    // Masking with all permission bits leaves exactly read and write for the owner, so any access
    // for group or others fails the comparison.
    EXPECT_EQ(fs::status(log.FilePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Both notes have to be in the file, so the one about switching off is written although tracing
// ends with it, and the one about switching on comes before any later entry.
TEST_F(TraceFile, SwitchTurnsOffAndOnAndNotesBoth) {
    TraceLog log(Settings(true));
    log.WriteText("eins", 1, "f", "op");
    log.Switch();
    EXPECT_FALSE(log.IsOn());
    log.WriteText("zwei", 2, "f", "op");
    Trace(log, SendRecord("p"));
    log.Switch();
    EXPECT_TRUE(log.IsOn());
    log.WriteText("drei", 3, "f", "op");
    const std::string text = Read(log);
    const auto one = text.find("eins");
    const auto off = text.find("Trace ausgeschaltet");
    const auto on = text.find("Trace eingeschaltet");
    const auto three = text.find("drei");
    // A text that is not found has the position npos, the largest value, so a missing earlier text
    // breaks the chain of comparisons by itself. Only the last one needs its own check.
    EXPECT_TRUE(one < off && off < on && on < three && three != std::string::npos) << text;
    EXPECT_EQ(text.find("zwei"), std::string::npos);
    EXPECT_EQ(text.find("Server:"), std::string::npos);

    // A log that starts switched off must still be able to open its file later, when it is
    // switched on.
    TraceLog startsOff(Settings(false));
    startsOff.Switch();
    startsOff.WriteText("nach dem Einschalten", 4, "f", "op");
    EXPECT_NE(Read(startsOff).find("nach dem Einschalten"), std::string::npos);
}

TEST_F(TraceFile, RecordsAppearThroughTheirSummaryWithThePasswordMasked) {
    TraceLog log(Settings(true));
    const auto record = SendRecord("Geh31m!");
    const SendMail::MailServerParamsSend_Neu derived(record);
    // Traced through a reference to the base class, the object must still show the derived
    // summary. The "Protokoll: ExchangeEWS" line expected below proves that.
    const SendMail::MailServerParamsSend& asBase = derived;
    Trace(log, record);
    Trace(log, std::optional<SendMail::MailServerParamsSend>(record));
    Trace(log, asBase);
    // The line numbers 1 and 2 tell the empty optional and the null pointer apart in the output,
    // as both are rendered as "<null>".
    Trace(log, std::optional<SendMail::MailServerParamsSend>(), 1);
    Trace(log, static_cast<const SendMail::MailContentInfo*>(nullptr), 2);
    const std::string text = Read(log);
    EXPECT_EQ(text.find("Geh31m!"), std::string::npos) << text;
    EXPECT_NE(text.find("[Eingabe]: Server: smtp.example.org\n    Benutzer: anna\n    Passwort: ********\n   "
                        " Port: 777\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Port: 0\n    Protokoll: ExchangeEWS\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SendMail.cpp:1 DoSendMail [Eingabe]: <null>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SendMail.cpp:2 DoSendMail [Eingabe]: <null>\n"), std::string::npos) << text;
}

// Fields that were never set appear as "<absent>" instead of being left out. A line break inside a
// value continues on the next line, indented by four spaces, so the value cannot be taken for a
// new entry.
TEST_F(TraceFile, ContentRecordAppearsFieldByField) {
    TraceLog log(Settings(true));
    SendMail::MailContentInfo content;
    content.From = "von@example.org";
    content.To = "";
    content.Subject = "Grüße";
    content.TextBody = "Zeile 1\r\nZeile 2";
    content.Wichtigkeit = 7;
    content.HtmlMail = true;
    Trace(log, content);
    const std::string text = Read(log);
    for (const char* expected :
         {"From: \"von@example.org\"\n", "To: \"\"\n", "CC: <absent>\n", "BCC: <absent>\n",
          "Subject: \"Grüße\"\n", "Attachments: <absent>\n", "AttachmentsPath: <absent>\n",
          "TextBody: \"Zeile 1\n    Zeile 2\"\n", "HTMLBody: <absent>\n", "Emfangsbestaetigung: False\n",
          "Wichtigkeit: 7\n", "HtmlMail: True\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST_F(TraceFile, TextIsKeptReadable) {
    TraceLog log(Settings(true));
    struct Case {
        std::string text, expected;
    };
    // The limits are 48 KiB from the start and 16 KiB from the end. With 100000 bytes between
    // them, exactly that middle part is replaced by the note that counts it.
    const std::string head(48 * 1024, 'h');
    const std::string tail(16 * 1024, 't');
    // CRLF, a lone CR and LF all count as one line break, and line breaks at the end are dropped.
    // Control characters become visible escapes such as \x1b, but a tab stays as it is.
    const Case cases[] = {
        {"S: 220 ok\r\nC: EHLO\rS: 250\n\n", "op: S: 220 ok\n    C: EHLO\n    S: 250\n"},
        {"esc\x1b[31m nul\x01 tab\tende", "op: esc\\x1b[31m nul\\x01 tab\tende\n"},
        {"", "op: \n"},
        {head + std::string(100000, 'm') + tail,
         "op: " + head + "\n    [... 100000 Bytes ausgelassen ...]\n    " + tail + "\n"},
    };
    for (const auto& c : cases) {
        log.WriteText(c.text, 9, "f", "op");
        const std::string text = Read(log);
        // All cases go into the same file, so only its end, as long as the expected text, belongs
        // to the current case.
        EXPECT_EQ(text.substr(text.size() - c.expected.size()), c.expected);
    }
}

// Each entry spans three lines that repeat its id, such as "T3N17". If another thread's output
// came between them, the ids or the indentation would no longer match.
TEST_F(TraceFile, ConcurrentWritersLeaveEveryEntryWhole) {
    TraceLog log(Settings(true));
    constexpr int Threads = 8;
    constexpr int Entries = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&log, t] {
            for (int n = 0; n < Entries; ++n) {
                const std::string id = "T" + std::to_string(t) + "N" + std::to_string(n);
                log.WriteText(id + " Anfang\r\n" + id + " Mitte\r\n" + id + " Ende", n, "f", "op");
            }
        });
    }
    for (auto& w : writers) w.join();

    std::istringstream lines(Read(log));
    std::map<std::string, int> whole;
    const std::regex first(R"(^\S+ \S+ \[\d+\] f:\d+ op: (T\d+N\d+) Anfang$)");
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, m, first)) continue;
        const std::string id = m[1];
        std::string middle;
        std::string end;
        ASSERT_TRUE(std::getline(lines, middle) && std::getline(lines, end));
        EXPECT_EQ(middle, "    " + id + " Mitte");
        EXPECT_EQ(end, "    " + id + " Ende");
        ++whole[id];
    }
    // 8 threads with 200 entries make 1600 different ids. The size shows that none is missing, and
    // the count per id shows that none was written twice.
    EXPECT_EQ(whole.size(), std::size_t{Threads * Entries});
    for (const auto& [id, times] : whole) EXPECT_EQ(times, 1) << id;
}

// 100 entries of more than 200 bytes come to over 20000 bytes, while three files of 4096 bytes
// hold 12288. The oldest entries must therefore be dropped, not moved into a third numbered file.
TEST_F(TraceFile, RotatesAndKeepsABoundedNumberOfFiles) {
    auto settings = Settings(true);
    settings.MaxFileSize = 4096;
    settings.MaxFiles = 2;
    TraceLog log(settings);
    for (int n = 0; n < 100; ++n) log.WriteText(std::string(200, 'r'), n, "f", "op");
    const fs::path folder = fs::path(log.FilePath()).parent_path();
    EXPECT_TRUE(fs::exists(folder / "trace.1.log"));
    EXPECT_TRUE(fs::exists(folder / "trace.2.log"));
    EXPECT_FALSE(fs::exists(folder / "trace.3.log"));
    EXPECT_LE(fs::file_size(log.FilePath()), 4096U);
}

// The host and its editor program trace into one file, each through its own writer: neither loses the other's
// entries at a rotation, and no file grows past its size because the other wrote to it too.
TEST_F(TraceFile, TwoWritersOfOneFileShareItsRotation) {
    auto settings = Settings(true);
    settings.MaxFileSize = 4096;
    settings.MaxFiles = 500;  // every entry stays, so a lost one shows
    constexpr int Entries = 400;
    {
        // Two separate log objects share no state in memory, so they can only agree on a rotation
        // through the file system. Both are destroyed at the end of this block, before the files
        // are examined.
        TraceLog host(settings);
        TraceLog editor(settings);
        auto writeAll = [](TraceLog& log, char who) {
            for (int n = 0; n < Entries; ++n)
                log.WriteText(std::string(1, who) + std::to_string(n) + " " + std::string(120, 'w'), n, "f",
                              "op");
        };
        std::thread first([&] { writeAll(host, 'H'); });
        std::thread second([&] { writeAll(editor, 'E'); });
        first.join();
        second.join();
    }
    const fs::path folder = folder_ / "state";
    std::vector<fs::path> oldestFirst;
    // A higher number means an older file, so counting down and adding the unnumbered file last
    // gives the entries in the order they were written.
    for (int index = static_cast<int>(settings.MaxFiles); index > 0; --index) {
        const fs::path file = folder / ("trace." + std::to_string(index) + ".log");
        if (fs::exists(file)) oldestFirst.push_back(file);
    }
    oldestFirst.push_back(folder / "trace.log");
    // Makes sure that rotation really took place: 800 entries of more than 120 bytes are over
    // 96000 bytes and need at least 24 files of 4096.
    ASSERT_GT(oldestFirst.size(), 10U);
    std::map<char, std::vector<int>> seen;
    const std::regex entry(R"(^\S+ \S+ \[\d+\] f:\d+ op: ([HE])(\d+) w+$)");
    for (const fs::path& file : oldestFirst) {
        EXPECT_LE(fs::file_size(file), settings.MaxFileSize) << file;
        std::ifstream in(file, std::ios::binary);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_match(line, m, entry)) seen[m[1].str()[0]].push_back(std::stoi(m[2]));
    }
    // Comparing with 0 to 399 in order catches lost, repeated and reordered entries of one writer.
    // How the two writers interleave is left open.
    std::vector<int> all(Entries);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen['H'], all);
    EXPECT_EQ(seen['E'], all);
}

// A regular file stands where the path needs a folder, so the log can never be created there,
// whatever rights the user has. The switch must still work, and two turns bring it back to on.
TEST_F(TraceFile, UnwritablePlaceIsSilent) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "a-file") << "x";
    TraceSettings settings;
    settings.On = true;
    settings.FilePath = (folder_ / "a-file" / "trace.log").string();
    TraceLog log(settings);
    log.WriteText("nirgends", 1, "f", "op");
    log.Switch();
    log.Switch();
    EXPECT_TRUE(log.IsOn());
}

// A writer that cannot go on (another process holds the file's lock for ever, as a stalled disk holds a
// write): the caller waits once, then no longer, and every call returns.
TEST_F(TraceFile, StalledWriterDoesNotHoldTheCaller) {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    auto settings = Settings(true);
    settings.FilePath = (folder_ / "stalled.log").string();
    // If every call waited its 100 ms, 2000 calls would take 200 seconds and miss the limit of 120
    // seconds below. The test therefore passes only if the waiting stops after the start.
    settings.WriteWait = std::chrono::milliseconds(100);
    // The lock is taken on the folder. An flock lock belongs to the open file description, so this
    // one also blocks a descriptor opened separately in the same process and can stand in for
    // another process.
    const int held = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        TraceLog log(settings);
        auto writes = std::async(std::launch::async, [&log] {
            for (int n = 0; n < 2000; ++n) log.WriteText(std::string(4000, 's'), n, "f", "op");
        });
        const auto status = writes.wait_for(std::chrono::seconds(120));
        ::flock(held, LOCK_UN);
        // The lock is released before this call, because waiting for writers that are still stuck
        // would hang the test instead of failing it. The status was taken earlier, so the release
        // cannot change the result.
        writes.get();
        EXPECT_EQ(status, std::future_status::ready);
    }
    ::close(held);
}

// The cases show the order of precedence: an explicit file, then an absolute XDG_STATE_HOME, then
// HOME with .local/state, then TMPDIR, then /tmp. A relative XDG_STATE_HOME is passed over. "1",
// "TRUE" and "on" switch tracing on, while "0" and "2" do not.
TEST(TraceSettings, ComeFromTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        bool on;
        std::string file;
    };
    // The user id in the folder name keeps users apart who share one temporary folder.
    const std::string temp = "/tmp/varnok-trace-" + std::to_string(::getuid()) + "/trace.log";
    const Case cases[] = {
        {{}, false, temp},
        {{{"TOLV_TRACE", "1"}, {"TOLV_TRACE_FILE", "/x/t.log"}}, true, "/x/t.log"},
        {{{"TOLV_TRACE", "TRUE"}, {"HOME", "/home/a"}}, true, "/home/a/.local/state/varnok/trace.log"},
        {{{"TOLV_TRACE", "on"}, {"HOME", "/home/a"}, {"XDG_STATE_HOME", "/st"}},
         true,
         "/st/varnok/trace.log"},
        {{{"TOLV_TRACE", "0"}, {"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}},
         false,
         "/h/.local/state/varnok/trace.log"},
        {{{"TOLV_TRACE", ""}, {"TOLV_TRACE_FILE", ""}, {"TMPDIR", "/var/tmp"}},
         false,
         "/var/tmp/varnok-trace-" + std::to_string(::getuid()) + "/trace.log"},
        {{{"TOLV_TRACE", "2"}}, false, temp},
    };
    for (const auto& c : cases) {
        // The lookup is passed in as a function, so the process's real environment neither affects
        // the cases nor is changed by them. Like getenv, it returns null for a variable that is
        // not set.
        const auto settings = Tolv::SettingsFromEnvironment([&c](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(settings.On, c.on) << c.file;
        EXPECT_EQ(settings.FilePath, c.file);
    }
}

}  // namespace
