/*
 * Exercises the Arrow stream codec by writing streams into a StringSink and reading them back
 * through a StreamReader, or into a DuckDB table. The ArrowStream tests need no database: they
 * round-trip hand-built batches, then cut, flip or overwrite bytes of a valid stream and expect a
 * StreamError where the damage must be noticed. The ArrowDuck tests share a fixture with a
 * database and a connection; they stream tables or queries out, read them back, and compare
 * contents, row order and batch sizes. The last one hands the stream to Arrow's JavaScript reader
 * through node, so the writer is not judged by its own reader alone.
 */
#include "arrow_ipc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "arrow_format_generated.h"

namespace quorvel::arrow_ipc {
namespace {

namespace fs = std::filesystem;

// Three rows in one column: "ab", NULL, "c".
std::string small_stream() {
    // The tests that damage bytes rely on this exact content. The NULL makes the writer store a
    // validity bitmap: 1 byte padded to 8, then the four offsets 0, 2, 2, 3 in 16 bytes, then the
    // text "abc" padded to 8.
    StringSink sink;
    StreamWriter writer(sink, {"name"});
    TextBatch batch(1);
    batch.append(0, "ab");
    batch.append_null(0);
    batch.append(0, "c");
    writer.write(batch);
    writer.finish();
    return sink.bytes;
}

uint32_t u32_at(const std::string& s, size_t at) {
    // memcpy, because a position in a string need not be aligned for a uint32_t. The value is
    // taken in the host's byte order, which matches the stream's on a little-endian machine.
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// Overwrites four bytes in place, so everything behind them keeps its position. 0xFFFFFFFF written
// over an offset reads back as the int32 value -1.
void put_u32_at(std::string& s, size_t at, uint32_t v) {
    std::memcpy(s.data() + at, &v, 4);
}

struct Layout {
    size_t batch_start, body_start;
};

// A message opens with a 4-byte continuation marker and a 4-byte metadata length, hence the 8 and
// the + 4. The schema message has no body, so the first batch starts right after its metadata:
// with a length of 120, at byte 128. The lengths are used unchecked, so pass only an undamaged
// stream.
Layout layout_of(const std::string& s) {
    size_t batch = 8 + u32_at(s, 4);
    return {batch, batch + 8 + u32_at(s, batch + 4)};
}

// Reads a whole stream into rows of cells (nullopt for NULL).
std::vector<std::vector<std::optional<std::string>>> read_all(
    const std::string& bytes, std::vector<std::string>* names = nullptr) {
    // The reader holds a reference to the source, so the source is declared first and outlives it.
    StringSource source(bytes);
    StreamReader reader(source);
    if (names) *names = reader.columns();
    std::vector<std::vector<std::optional<std::string>>> rows;
    // Reads on to the end-of-stream marker, so a stream cut inside its last bytes fails too.
    while (auto batch = reader.next()) {
        for (int64_t r = 0; r < batch->rows(); ++r) {
            auto& row = rows.emplace_back();
            for (size_t c = 0; c < reader.columns().size(); ++c) {
                // The batch goes at the end of each round and value() is a view into its body, so
                // the text is copied. NULL becomes nullopt and stays distinct from an empty text.
                if (batch->is_null(c, r))
                    row.emplace_back();
                else
                    row.emplace_back(std::string(batch->value(c, r)));
            }
        }
    }
    return rows;
}

TEST(ArrowStream, RoundTripKeepsValuesNullsAndOrder) {
    StringSink sink;
    StreamWriter writer(sink, {"id", "name ü"});
    for (int b = 0; b < 2; ++b) {
        TextBatch batch(2);
        // Rows 0, 3, 6 and 9 of each batch are NULL, rows 1, 4 and 7 are empty and rows 2, 5 and 8
        // hold text, so mixing up NULL and empty is caught. The ids run from 0 to 19 across both
        // batches.
        for (int r = 0; r < 10; ++r) {
            batch.append(0, std::to_string(b * 10 + r));
            if (r % 3 == 0)
                batch.append_null(1);
            else
                batch.append(1, r % 3 == 1 ? "" : "Zahlungsempfänger");
        }
        writer.write(batch);
    }
    writer.finish();

    std::vector<std::string> names;
    auto rows = read_all(sink.bytes, &names);
    EXPECT_THAT(names, ::testing::ElementsAre("id", "name ü"));
    ASSERT_EQ(rows.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i));
        int r = i % 10;
        if (r % 3 == 0)
            EXPECT_EQ(rows[i][1], std::nullopt);
        else
            EXPECT_EQ(rows[i][1], r % 3 == 1 ? "" : "Zahlungsempfänger");
    }
}

TEST(ArrowStream, EveryCutShortStreamFailsCleanly) {
    const std::string bytes = small_stream();
    // Cut 0 is an empty stream, which must fail for want of a schema; the last cut lacks only the
    // final byte of the end-of-stream marker.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_THROW(read_all(bytes.substr(0, cut)), StreamError) << "cut at " << cut;
    }
    EXPECT_EQ(read_all(bytes).size(), 3u);
}

TEST(ArrowStream, FlippedBytesNeverCrashTheReader) {
    const std::string bytes = small_stream();
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // XOR with a nonzero constant changes the byte whatever it was. Some flips, in padding for
        // instance, may leave a stream that still decodes, so success is accepted; an exception of
        // another kind escapes the catch and fails the test.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        try {
            read_all(damaged);
        } catch (const StreamError&) {
        }
    }
}

TEST(ArrowStream, DamagedFieldsAreRefused) {
    const std::string good = small_stream();
    const Layout at = layout_of(good);
    // The text begins 24 bytes into the body, after 8 validity bytes and 16 offset bytes. Writing
    // 1 over the third offset turns 0, 2, 2, 3 into 0, 2, 1, 3. Writing 0xC3 over the "a" leaves a
    // UTF-8 lead byte followed by "b", which cannot continue it.
    const size_t offsets = at.body_start + 8, data = at.body_start + 24;
    // The oversized metadata length is a multiple of 8, so it has to be refused for its size and
    // not for its alignment; 13 is the opposite case.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"no continuation marker", [](std::string& s) { put_u32_at(s, 0, 0x12345678); }},
        {"metadata length beyond any schema", [](std::string& s) { put_u32_at(s, 4, 0x7FFFFFF8); }},
        {"metadata length not aligned",
         [&](std::string& s) { put_u32_at(s, at.batch_start + 4, 13); }},
        {"flatbuffer root points outside", [](std::string& s) { put_u32_at(s, 8, 0xFFFFFF00); }},
        {"offset past the text", [&](std::string& s) { put_u32_at(s, offsets + 4, 1000); }},
        {"offsets going backwards", [&](std::string& s) { put_u32_at(s, offsets + 8, 1); }},
        {"first offset not zero", [&](std::string& s) { put_u32_at(s, offsets, 1); }},
        {"negative offset", [&](std::string& s) { put_u32_at(s, offsets + 4, 0xFFFFFFFF); }},
        {"text that is not UTF-8", [&](std::string& s) { s[data] = static_cast<char>(0xC3); }},
    };
    for (const auto& c : cases) {
        std::string damaged = good;
        c.damage(damaged);
        EXPECT_THROW(read_all(damaged), StreamError) << c.what;
    }
}

// A batch large enough to be checked on several threads still finds one bad byte.
// Hands out a stream a little at a time, as a pipe does.
class TrickleSource : public Source {
  public:
    // bytes_ must stay declared before inner_: members are initialised in declaration order, and
    // inner_ takes its text from bytes_.
    explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t read_some(void* data, size_t size) override {
        // The large batch below has a body of about 2.4 MB, so at 64 KiB a read it takes at least
        // 38 reads to arrive.
        return inner_.read_some(data, std::min<size_t>(size, 64 << 10));
    }

  private:
    std::string bytes_;
    StringSource inner_{bytes_};
};

// A large batch is checked column by column while the rest of it still arrives: bad
// text anywhere, or a body cut short, must fail the batch, and a good one read whole.
TEST(ArrowStream, ALargeBatchIsCheckedWhileItArrives) {
    // A bad_column of -1 matches no column and gives the valid stream. Otherwise row 45000 of the
    // chosen column is a lone UTF-8 lead byte, far enough down that checking only the first rows
    // would miss it. Column b has NULLs and so carries a validity bitmap, unlike a and c.
    auto large_stream = [](int bad_column) {
        StringSink sink;
        StreamWriter writer(sink, {"a", "b", "c"});
        TextBatch batch(3);
        for (int r = 0; r < 60000; ++r)
            for (int c = 0; c < 3; ++c)
                if (c == 1 && r % 7 == 0)
                    batch.append_null(c);
                else
                    batch.append(c, c == bad_column && r == 45000 ? "\xC3" : "ten bytes!");
        writer.write(batch);
        writer.finish();
        return sink.bytes;
    };
    const std::string good = large_stream(-1);
    struct Case {
        const char* name;
        std::string bytes;
        bool fails;
    };
    // Half of the stream ends inside column b's buffers, so column a has arrived whole when the
    // source runs dry.
    const std::vector<Case> cases = {
        {"good", good, false},
        {"bad text in the first column", large_stream(0), true},
        {"bad text in the last column", large_stream(2), true},
        {"cut in the middle of the body", good.substr(0, good.size() / 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrickleSource source(c.bytes);
        // The reader is built inside the lambda, so a throw from its constructor or from next()
        // reaches EXPECT_THROW alike. Row 7 is NULL in column b because 7 % 7 is 0; row 59999 is
        // the last.
        auto read = [&] {
            StreamReader reader(source);
            std::optional<Batch> batch = reader.next();
            EXPECT_EQ(batch->rows(), 60000);
            EXPECT_TRUE(batch->is_null(1, 7));
            EXPECT_EQ(batch->value(2, 59999), "ten bytes!");
            EXPECT_FALSE(reader.next());
        };
        if (c.fails)
            EXPECT_THROW(read(), StreamError);
        else
            read();
    }
}

TEST(ArrowStream, SchemaOfAnotherTypeIsRefused) {
    namespace fb = quorvel::arrow_fb;
    flatbuffers::FlatBufferBuilder builder;
    auto name = builder.CreateString("n");
    // StreamWriter makes only text columns, so an integer field is built by hand. Flatbuffer
    // children must be finished before the table that holds them: name and type, then field,
    // schema and message.
    auto field = fb::CreateField(builder, name, true, fb::Type_Int, fb::CreateInt(builder).Union());
    auto schema =
        fb::CreateSchema(builder, fb::Endianness_Little, builder.CreateVector(std::vector{field}));
    builder.Finish(fb::CreateMessage(builder, fb::MetadataVersion_V5, fb::MessageHeader_Schema,
                                     schema.Union(), 0));
    std::string bytes(8, '\0');
    put_u32_at(bytes, 0, 0xFFFFFFFF);
    // Rounds up to a multiple of 8, for example 100 to 104. The length in the prefix counts the
    // zero padding that resize adds below.
    size_t size = (builder.GetSize() + 7) / 8 * 8;
    put_u32_at(bytes, 4, static_cast<uint32_t>(size));
    bytes.append(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
    bytes.resize(8 + size, '\0');
    // The explicit length is needed because the literal holds zero bytes, where a plain conversion
    // would stop after four. With this end marker the stream is complete, which leaves the integer
    // type as the reason to refuse it.
    bytes += std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8);
    EXPECT_THROW(read_all(bytes), StreamError);
}

class ArrowDuck : public ::testing::Test {
  protected:
    // Declared before con, which is opened on it, and therefore destroyed after it.
    Database db;
    Connection con{db};
};

// Crosses DuckDB's chunk size and the batch size, with NULLs, empty and long texts.
TEST_F(ArrowDuck, TableSurvivesTheTripThroughAStream) {
    con.exec(
        "CREATE TABLE src AS SELECT CASE WHEN i % 7 = 0 THEN NULL ELSE i::VARCHAR END AS \"id\", "
        "CASE WHEN i % 5 = 0 THEN '' ELSE repeat('é', i % 40) END AS \"text 'q'\" FROM range(5000) "
        "r(i)");
    StringSink sink;
    // The cuts at rows 1500, 3000 and 4500 all fall inside DuckDB's 2048-row chunks.
    EXPECT_EQ(write_query(con, "SELECT * FROM src", sink, 1500), 5000);
    StringSource source(sink.bytes);
    StreamReader reader(source);
    EXPECT_EQ(read_into_table(con, "copy", reader), 5000);
    // EXCEPT ALL counts duplicates and treats NULLs as equal, so an empty difference between two
    // tables of 5000 rows means the same rows. Their order is not compared.
    EXPECT_EQ(con.scalar("SELECT count(*) FROM (SELECT * FROM src EXCEPT ALL SELECT * FROM copy)"),
              "0");
    // The multiples of 7 from 0 to 4998: 714 and the zero.
    EXPECT_EQ(con.scalar("SELECT count(*) FROM copy WHERE id IS NULL"), "715");
    EXPECT_EQ(con.scalar("SELECT string_agg(column_name, '|') FROM (DESCRIBE copy)"),
              "id|text 'q'");
}

// Enough rows for several batches, several slices per batch for DuckDB's threads, and
// slices cut short by a batch's end: every row must land where it was, NULLs included.
TEST_F(ArrowDuck, ManyBatchesKeepRowOrderAndNulls) {
    // DuckDB keeps strings of up to 12 bytes inside the string value itself. 'short ' with a
    // number of up to six digits just fits, the other text does not, so both forms alternate in t.
    con.exec(
        "CREATE TABLE src AS SELECT i::VARCHAR AS id, CASE WHEN i % 13 = 0 THEN NULL WHEN i % 2 = "
        "0 "
        "THEN 'short ' || i ELSE 'a text long enough to leave the inline form ' || i END AS t "
        "FROM range(260000) r(i)");
    StringSink sink;
    EXPECT_EQ(write_query(con, "SELECT * FROM src", sink, 100000), 260000);

    StringSource counting(sink.bytes);
    StreamReader batches(counting);
    std::vector<int64_t> sizes;
    while (auto batch = batches.next()) sizes.push_back(batch->rows());
    EXPECT_THAT(sizes, ::testing::ElementsAre(100000, 100000, 60000));

    StringSource source(sink.bytes);
    StreamReader reader(source);
    EXPECT_EQ(read_into_table(con, "copy", reader), 260000);
    EXPECT_EQ(con.scalar("SELECT count(*) FROM copy"), "260000");
    // Pairs rows by their position in each table, so a moved row does not match. t needs IS NOT
    // DISTINCT FROM because NULL = NULL is not true in SQL; id has no NULLs.
    EXPECT_EQ(con.scalar("SELECT count(*) FROM copy c JOIN src s ON c.rowid = s.rowid "
                         "WHERE c.id = s.id AND c.t IS NOT DISTINCT FROM s.t"),
              "260000");
    EXPECT_EQ(con.scalar("SELECT count(*) FROM copy WHERE t IS NULL"), "20000");
    EXPECT_EQ(con.scalar("SELECT count(*) FROM duckdb_views() WHERE NOT internal"), "0");
}

// A stream that fails part way is the stream's failure, not the database's, and leaves
// neither a table nor the relation that presented the stream.
TEST_F(ArrowDuck, AStreamThatFailsPartWayLeavesNoTable) {
    auto batch_of = [](std::vector<std::string> values) {
        TextBatch batch(values.size());
        for (size_t c = 0; c < values.size(); ++c) batch.append(c, values[c]);
        return batch;
    };
    std::string cut;
    {
        StringSink sink;
        StreamWriter writer(sink, {"a", "b"});
        writer.write(batch_of({"1", "2"}));
        writer.write(batch_of({"3", "4"}));
        writer.finish();
        // The end marker takes 8 bytes, so dropping 20 also removes 12 of the 32 bytes of the
        // second batch's body. The first batch stays whole and can be read before the failure.
        cut = sink.bytes.substr(0, sink.bytes.size() - 20);
    }
    std::string clashing;
    {
        StringSink sink;
        // DuckDB ignores case in column names, so these two cannot share a table although the
        // stream itself is well formed.
        StreamWriter writer(sink, {"name", "NAME"});
        writer.write(batch_of({"1", "2"}));
        writer.finish();
        clashing = sink.bytes;
    }
    for (const auto& [what, bytes] :
         {std::pair{"cut short", cut}, {"names that clash", clashing}}) {
        StringSource source(bytes);
        // Stands outside EXPECT_THROW: both schemas must be accepted, and the failure has to come
        // from read_into_table.
        StreamReader reader(source);
        EXPECT_THROW(read_into_table(con, "copy", reader), StreamError) << what;
        EXPECT_EQ(con.scalar("SELECT count(*) FROM duckdb_tables() WHERE table_name = 'copy'"), "0")
            << what;
        EXPECT_EQ(con.scalar("SELECT count(*) FROM duckdb_views() WHERE NOT internal"), "0")
            << what;
    }
}

// A streamed result that fails part-way still ends its stream after the whole batches
// before the failure, under the names it was given, and the failure is DuckDB's.
TEST_F(ArrowDuck, AResultThatFailsPartWayEndsItsStreamAfterWholeBatches) {
    // DuckDB runs ahead of the fetching only as far as its buffer allows.
    con.exec("SET threads = 1");
    // With a large buffer DuckDB could reach the failing row 500000 before a first batch was
    // written, and the check for more than 0 rows would not hold.
    con.exec("SET streaming_buffer_size = '64KB'");
    StringSink sink;
    {
        Result result = con.stream(
            "SELECT CASE WHEN i < 500000 THEN i::VARCHAR ELSE error('refused') END AS a "
            "FROM range(1000000) r(i)");
        EXPECT_THROW(write_result(result, {"first"}, sink, 1000), DuckError);
    }
    StringSource source(sink.bytes);
    StreamReader reader(source);
    EXPECT_EQ(reader.columns(), std::vector<std::string>{"first"});
    int64_t rows = 0, last = -1;
    while (auto batch = reader.next()) {
        // A batch still being filled when the fetch fails must not be written, so each one is
        // full. Its first value must equal the number of rows before it, which exposes a skipped
        // or repeated batch.
        EXPECT_EQ(batch->rows(), 1000);
        EXPECT_EQ(std::stoll(std::string(batch->value(0, 0))), rows);
        rows += batch->rows();
        last = std::stoll(std::string(batch->value(0, batch->rows() - 1)));
    }
    EXPECT_GT(rows, 0);
    // How far DuckDB ran ahead decides where the failure surfaces, so the row count has bounds but
    // no exact value.
    EXPECT_LE(rows, 500000);
    EXPECT_EQ(last, rows - 1);
}

TEST_F(ArrowDuck, ATableOfNoRowsKeepsItsColumns) {
    con.exec("CREATE TABLE src (a VARCHAR, b VARCHAR)");
    StringSink sink;
    EXPECT_EQ(write_query(con, "SELECT * FROM src", sink, 1024), 0);
    StringSource source(sink.bytes);
    StreamReader reader(source);
    // Without rows, the new table can take its columns only from the stream's schema.
    EXPECT_EQ(read_into_table(con, "copy", reader), 0);
    EXPECT_EQ(con.scalar("SELECT count(*) FROM (DESCRIBE copy)"), "2");
}

TEST_F(ArrowDuck, ColumnsThatAreNotTextAreRefused) {
    StringSink sink;
    // The literal 1 is an INTEGER, which the writer must refuse instead of casting it to text.
    EXPECT_THROW(write_query(con, "SELECT 1 AS n", sink, 1024), StreamError);
}

// Streaming a whole table, which may fetch its columns side by side, must give the very
// bytes a single query gives: same batches, same row order, same NULLs, also where a
// column's text cuts a batch short (small text limits stand in for the 32-bit one).
TEST_F(ArrowDuck, ATableStreamsAsItsQueryDoes) {
    struct Case {
        const char* name;
        const char* sql_select;
        size_t batch_rows;
        size_t flush_bytes;  // 0: the real limit
    };
    const char* mixed =
        "SELECT i::VARCHAR AS id, CASE WHEN i % 13 = 0 THEN NULL WHEN i % 2 = 0 THEN 's' || i "
        "ELSE 'a text long enough to leave the inline form ' || i END AS t, "
        "CASE WHEN i % 3 = 0 THEN '' ELSE repeat('é', i % 17) END AS u FROM range(260000) r(i)";
    // Short texts first, long ones from row 150000 on: only the later batches pass the limit.
    const char* growing =
        "SELECT i::VARCHAR AS a, CASE WHEN i < 150000 THEN 'x' ELSE repeat('y', 50) END AS b "
        "FROM range(260000) r(i)";
    // In the growing table, the ids 0 to 49999 alone make 238890 bytes, so a limit of 200000
    // already cuts the first batch. With 1000000, the first three batches stay below it and the
    // fourth reaches it in b after 20000 rows of 50 bytes. With 50000 * 50, the fourth batch, rows
    // 150000 to 199999, reaches the row limit and the text limit on the same row.
    const std::vector<Case> cases = {
        {"several batches cut inside chunks", mixed, 100001, 0},
        {"one batch", "SELECT i::VARCHAR AS a, (i * 7)::VARCHAR AS b FROM range(5000) r(i)", 8000,
         0},
        {"batch size a divisor of the rows",
         "SELECT i::VARCHAR AS a, NULL::VARCHAR AS b FROM range(4096) r(i)", 1024, 0},
        {"one column", "SELECT i::VARCHAR AS a FROM range(3000) r(i)", 1000, 0},
        {"no rows", "SELECT 'x' AS a, 'y' AS b WHERE false", 1024, 0},
        {"the first batch passes the text limit", growing, 50000, 200000},
        {"a later batch passes the text limit", growing, 50000, 1000000},
        {"a later batch reaches the text limit exactly", growing, 50000, 50000 * 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        con.exec(std::string("CREATE OR REPLACE TABLE src AS ") + c.sql_select);
        StringSink expected, got;
        int64_t rows = 0;
        if (c.flush_bytes) {
            rows = detail::write_query(con, "SELECT * FROM src", expected, c.batch_rows,
                                       c.flush_bytes);
            EXPECT_EQ(detail::write_table(db, con, "src", got, c.batch_rows, c.flush_bytes), rows);
        } else {
            rows = write_query(con, "SELECT * FROM src", expected, c.batch_rows);
            EXPECT_EQ(write_table(db, con, "src", got, c.batch_rows), rows);
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing both streams, which run to
        // megabytes.
        EXPECT_TRUE(got.bytes == expected.bytes);
        // Equal bytes could still be equally wrong, so the stream must also decode to the full
        // number of rows.
        EXPECT_EQ(read_all(got.bytes).size(), static_cast<size_t>(rows));
    }
}

// The limit must really cut batches in these cases, or the cases above prove nothing.
TEST_F(ArrowDuck, ATextLimitCutsBatchesShort) {
    con.exec(
        "CREATE TABLE src AS SELECT i::VARCHAR AS a, CASE WHEN i < 150000 THEN 'x' ELSE "
        "repeat('y', 50) END AS b FROM range(260000) r(i)");
    StringSink sink;
    EXPECT_EQ(detail::write_table(db, con, "src", sink, 50000, 1000000), 260000);
    StringSource source(sink.bytes);
    StreamReader reader(source);
    std::vector<int64_t> sizes;
    while (auto batch = reader.next()) sizes.push_back(batch->rows());
    // Stops the test here if there are too few batches, since the lines below index the first
    // four.
    ASSERT_GE(sizes.size(), 4u);
    EXPECT_THAT(std::vector<int64_t>(sizes.begin(), sizes.begin() + 3),
                ::testing::ElementsAre(50000, 50000, 50000));
    EXPECT_LT(sizes[3], 50000);
}

TEST_F(ArrowDuck, ATableWithColumnsThatAreNotTextIsRefused) {
    con.exec("CREATE TABLE src AS SELECT 'a' AS t, 1 AS n");
    StringSink sink;
    // The first column is text, so a check that stopped there would miss n.
    EXPECT_THROW(write_table(db, con, "src", sink, 1024), StreamError);
}

// Arrow's own JavaScript reader must find the same table in what the worker writes.
TEST_F(ArrowDuck, ArrowsOwnReaderReadsTheStream) {
    if (std::system("command -v node >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "node is not installed";
    con.exec(
        "CREATE TABLE src AS SELECT i::VARCHAR AS \"n\", CASE WHEN i % 3 = 0 THEN NULL "
        "ELSE 'Zürich ' || i END AS \"City ü\" FROM range(3000) r(i)");
    StringSink sink;
    write_query(con, "SELECT * FROM src", sink, 1024);
    fs::path dir = fs::temp_directory_path() / ("arrow_node_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // node opens it. The same holds for the script.
    std::ofstream(dir / "t.arrow", std::ios::binary) << sink.bytes;
    std::ofstream(dir / "read.js")
        << "const {tableFromIPC} = require('apache-arrow');\n"
           "const t = tableFromIPC(require('fs').readFileSync(process.argv[2]));\n"
           "const names = t.schema.fields.map(f => f.name);\n"
           "const types = t.schema.fields.map(f => String(f.type));\n"
           "const col = t.getChild(names[1]);\n"
           "let nulls = 0; for (let i = 0; i < t.numRows; i++) if (col.get(i) === null) nulls++;\n"
           "console.log(JSON.stringify({names, types, rows: t.numRows, nulls, batches: "
           "t.batches.length,\n"
           "  first: t.get(1).toJSON(), last: t.getChild(names[0]).get(t.numRows - 1)}));\n";
    // NODE_PATH lets require find apache-arrow although the script lies in the temporary
    // directory.
    std::string command = "NODE_PATH='" + std::string(QUORVEL_NODE_MODULES) + "' node '" +
                          (dir / "read.js").string() + "' '" + (dir / "t.arrow").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose waits for node and returns its status. The output is read to its end first, so node
    // cannot block on a full pipe.
    EXPECT_EQ(pclose(pipe), 0) << out;
    // Comes before the parse, which throws when the output is not JSON and would otherwise leave
    // the directory behind.
    fs::remove_all(dir);
    auto json = nlohmann::json::parse(out);
    EXPECT_EQ(json["names"], nlohmann::json::parse(R"(["n","City ü"])"));
    EXPECT_EQ(json["types"], nlohmann::json::parse(R"(["Utf8","Utf8"])"));
    EXPECT_EQ(json["rows"], 3000);
    EXPECT_EQ(json["nulls"], 1000);
    // 3000 rows at 1024 a batch: 1024, 1024 and 952.
    EXPECT_EQ(json["batches"], 3);
    EXPECT_EQ(json["first"]["City ü"], "Zürich 1");
    EXPECT_EQ(json["last"], "2999");
}

}  // namespace
}  // namespace quorvel::arrow_ipc
