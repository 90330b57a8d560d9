#!/usr/bin/env python3
"""Writes a realistic pair of files to reconcile: a marketplace payout export and the
bank export that should match it.

    bench/gen_pair.py ROWS OUT_DIR [--seed N]

payouts.csv: comma-separated, ISO dates, amounts with a decimal point, keys "ORD-000123".
bank.csv: semicolon-separated, dates like 31.12.2026, decimal commas with thousands
dots, keys written as "ord 123" inside a booking text. Some payouts are missing from the
bank and the bank has rows of its own; a few keys repeat, a few cells are blank or bad,
and some amounts differ by a fee or by a rounding cent.
"""
import argparse
import datetime
import os
import random

FIRST = ["Anna", "Ben", "Chloé", "David", "Emma", "François", "Greta", "Hannah", "Ivan", "Jörg",
         "Kai", "Lena", "Marie", "Noah", "Olga", "Paul", "Quentin", "Rosa", "Sven", "Zoë"]
LAST = ["Müller", "Schmidt", "Dubois", "Tremblay", "Smith", "O'Brien", "Nguyen", "García",
        "Kowalski", "Rossi", "Lefèvre", "Weber", "Roy", "Gagnon", "Martin", "Fischer"]
STATUS = ["paid", "paid", "paid", "paid", "adjusted", "refunded"]


def german_amount(value):
    text = f"{value:,.2f}"
    return text.replace(",", "_").replace(".", ",").replace("_", ".")


def csv_field(text, delimiter):
    if any(c in text for c in (delimiter, '"', "\n")):
        return '"' + text.replace('"', '""') + '"'
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rows", type=int)
    parser.add_argument("out_dir")
    parser.add_argument("--seed", type=int, default=2026)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out_dir, exist_ok=True)
    start = datetime.date(2026, 1, 1)

    payouts = open(os.path.join(args.out_dir, "payouts.csv"), "w", encoding="utf-8", newline="")
    bank = open(os.path.join(args.out_dir, "bank.csv"), "w", encoding="utf-8", newline="")
    payouts.write("Order ID,Payout Date,Net Payout,Fee,Currency,Customer,Status\n")
    bank.write("Buchungstag;Valuta;Referenz;Verwendungszweck;Auftraggeber;Betrag;Währung\n")

    payout_lines, bank_lines = [], []
    for n in range(1, args.rows + 1):
        day = start + datetime.timedelta(days=rng.randrange(365))
        gross = rng.randrange(500, 250000) / 100
        fee = round(gross * 0.029 + 0.30, 2)
        net = round(gross - fee, 2)
        customer = f"{rng.choice(FIRST)} {rng.choice(LAST)}"
        key = f"ORD-{n:06d}"
        amount = f"{net:.2f}"
        roll = rng.random()
        if roll < 0.002:
            amount = ""  # a blank cell
        elif roll < 0.003:
            amount = "n/a"  # a bad cell
        payout_lines.append(",".join([
            key, day.isoformat(), amount, f"{fee:.2f}", "EUR", csv_field(customer, ","),
            rng.choice(STATUS)]))
        if rng.random() < 0.001:  # the marketplace exported this payout twice
            payout_lines.append(payout_lines[-1])

        roll = rng.random()
        if roll < 0.02:
            continue  # never reached the bank
        booked = day + datetime.timedelta(days=rng.choice([0, 1, 1, 2, 3]))
        bank_net = net
        if roll < 0.03:
            bank_net = round(net + fee, 2)  # booked gross, fee not deducted
        elif roll < 0.04:
            bank_net = round(net + 0.01, 2)  # a rounding cent
        written_key = rng.choice([f"ord {n}", f"ORD{n:06d}", f"ord-{n:06d}", f"Ord {n:06d}"])
        text = f"Auszahlung {n} Marktplatz"
        date_text = booked.strftime("%d.%m.%Y") if rng.random() > 0.001 else "32.13.2026"
        bank_lines.append(";".join([
            date_text, booked.strftime("%d.%m.%Y"), written_key, text, csv_field(customer, ";"),
            german_amount(bank_net), "EUR"]))
        if rng.random() < 0.001:  # booked twice
            bank_lines.append(bank_lines[-1])
    for n in range(max(1, args.rows // 100)):  # bank rows with no payout behind them
        day = start + datetime.timedelta(days=rng.randrange(365))
        bank_lines.append(";".join([
            day.strftime("%d.%m.%Y"), day.strftime("%d.%m.%Y"), "", f"Gebühr Kontoführung {n}",
            "Bank", german_amount(-rng.randrange(100, 5000) / 100), "EUR"]))
    rng.shuffle(bank_lines)
    payouts.write("\n".join(payout_lines) + "\n")
    bank.write("\n".join(bank_lines) + "\n")
    payouts.close()
    bank.close()


if __name__ == "__main__":
    main()
