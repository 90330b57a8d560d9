// Writes N rows of 8 columns twice, as an XLSX through libxlsxwriter in constant memory
// and as the same rows in CSV, for the spreadsheet benchmark.
//
//   bench_gen_workbook ROWS OUT.xlsx OUT.csv
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_gen_workbook ROWS OUT.xlsx OUT.csv\n");
        return 2;
    }
    const long rows = std::atol(argv[1]);
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps only the current row in memory and writes it out when a
    // later one begins, so cells must be written row by row from the top.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(argv[2], &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Payouts");
    lxw_format* date = workbook_add_format(wb);
    // A date cell holds a serial number; without this format it would be shown as a plain number.
    format_set_num_format(date, "yyyy-mm-dd");
    std::FILE* csv = std::fopen(argv[3], "w");
    if (!wb || !csv) return 1;
    const char* header[] = {"Order ID", "Date",     "Amount",   "Fee",
                            "Quantity", "Currency", "Customer", "Status"};
    for (int c = 0; c < 8; ++c) {
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
        std::fprintf(csv, "%s%s", c ? "," : "", header[c]);
    }
    std::fputc('\n', csv);
    const char* currencies[] = {"EUR", "USD", "GBP"};
    const char* statuses[] = {"paid", "refunded", "pending", "disputed"};
    char text[64];
    // Starts at 1 because the header fills row 0, so i is both the order number and the sheet row.
    for (long i = 1; i <= rows; ++i) {
        const lxw_row_t r = static_cast<lxw_row_t>(i);
        std::snprintf(text, sizeof text, "ORD-%07ld", i);
        worksheet_write_string(ws, r, 0, text, nullptr);
        // Days stop at 28, so every month gets valid dates: i = 59 gives month 12 and day 4.
        lxw_datetime when{2024, static_cast<int>(i % 12) + 1, static_cast<int>(i % 28) + 1, 0, 0,
                          0};
        worksheet_write_datetime(ws, r, 1, &when, date);
        // Amounts run from 1.00 to 1000.99 and fees from 0.00 to 9.96; i = 123456 gives 235.56 and
        // 8.25.
        const double amount = static_cast<double>(i % 100000) / 100 + 1;
        const double fee = static_cast<double>(i % 997) / 100;
        worksheet_write_number(ws, r, 2, amount, nullptr);
        worksheet_write_number(ws, r, 3, fee, nullptr);
        worksheet_write_number(ws, r, 4, static_cast<double>(i % 9 + 1), nullptr);
        worksheet_write_string(ws, r, 5, currencies[i % 3], nullptr);
        std::snprintf(text, sizeof text, "Customer %ld", i % 50000);
        worksheet_write_string(ws, r, 6, text, nullptr);
        worksheet_write_string(ws, r, 7, statuses[i % 4], nullptr);
        // Repeats the formulas of the cells above, so a change to one must be made in the other or
        // the two files stop matching.
        std::fprintf(csv, "ORD-%07ld,2024-%02ld-%02ld,%.2f,%.2f,%ld,%s,Customer %ld,%s\n", i,
                     i % 12 + 1, i % 28 + 1, amount, fee, i % 9 + 1, currencies[i % 3], i % 50000,
                     statuses[i % 4]);
    }
    std::fclose(csv);
    // Closing is what assembles the XLSX file, so its result decides the exit code.
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
