// The Arrow codec alone, without processes or pipes: a table of text columns written
// as a stream into memory and read back into a table.
//   bench_arrow_codec [ROWS] [COLUMNS]   (defaults: 1000000 rows, 7 columns)
// Prints the seconds of each half and of a plain copy of the table for comparison.
#include <chrono>
#include <iostream>
#include <string>

#include "arrow_ipc.h"
#include "duck.h"

int main(int argc, char** argv) {
    namespace arrow_ipc = quorvel::arrow_ipc;
    const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
    const long columns = argc > 2 ? std::stol(argv[2]) : 7;
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point since) {
        return std::chrono::duration<double>(clock::now() - since).count();
    };
    try {
        quorvel::Database db;
        quorvel::Connection con(db);
        std::string select;
        for (long c = 0; c < columns; ++c) {
            const std::string n = std::to_string(c);
            if (c) select += ", ";
            select += "CASE WHEN (i + " + n + ") % 11 = 0 THEN NULL ELSE 'value ' || (i * " + n +
                      " + 7) END AS " + quorvel::q("c" + n);
        }
        con.exec("CREATE TABLE src AS SELECT " + select + " FROM range(" + std::to_string(rows) +
                 ") r(i)");
        auto start = clock::now();
        con.exec("CREATE TABLE plain AS SELECT * FROM src");
        const double copy_s = seconds(start);

        const size_t batch_rows = std::max<size_t>(
            1024, std::min<size_t>(1000000, 8000000 / static_cast<size_t>(columns)));
        arrow_ipc::StringSink sink;
        start = clock::now();
        arrow_ipc::write_query(con, "SELECT * FROM src", sink, batch_rows);
        const double write_s = seconds(start);

        arrow_ipc::StringSource source(std::move(sink.bytes));
        start = clock::now();
        arrow_ipc::StreamReader reader(source);
        arrow_ipc::read_into_table(con, "copy", reader);
        const double read_s = seconds(start);
        std::cout << "rows " << rows << " columns " << columns << " write_s " << write_s
                  << " read_s " << read_s << " copy_s " << copy_s << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
