#!/usr/bin/env python3
"""Writes a 10-column CSV of bookings for the data-view benchmark.

    bench/desktop_view_gen.py ROWS OUT.csv [--seed N]

Exactly one row in a hundred has the status "disputed", a word no other cell holds, so
that a search for it finds 1 % of the rows.
"""
import argparse
import datetime
import random

FIRST = ["Anna", "Ben", "Chloé", "David", "Emma", "François", "Greta", "Hannah", "Ivan", "Jörg"]
LAST = ["Müller", "Schmidt", "Dubois", "Tremblay", "Smith", "O'Brien", "Nguyen", "García"]
CITIES = ["Berlin", "Lyon", "Montréal", "Zürich", "Wien", "Porto", "Gent", "Turku"]
WORDS = ["invoice", "order", "refund", "payout", "transfer", "monthly", "annual", "card"]
STATUS = ["paid", "paid", "paid", "adjusted", "refunded"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rows", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=2026)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    start = datetime.date(2026, 1, 1)
    with open(args.out, "w", encoding="utf-8", newline="") as out:
        out.write("Booking ID,Date,Customer,City,Description,Amount,Fee,Currency,Status,Reference\n")
        lines = []
        for n in range(1, args.rows + 1):
            day = start + datetime.timedelta(days=rng.randrange(365))
            amount = rng.randrange(-500000, 2500000) / 100
            status = "disputed" if n % 100 == 0 else rng.choice(STATUS)
            customer = f"{rng.choice(FIRST)} {rng.choice(LAST)}"
            text = " ".join(rng.choice(WORDS) for _ in range(3))
            lines.append(
                f"BK-{n:07d},{day.isoformat()},\"{customer}\",{rng.choice(CITIES)},{text},"
                f"{amount:.2f},{rng.randrange(30, 900) / 100:.2f},{rng.choice(['EUR', 'USD'])},"
                f"{status},{rng.getrandbits(40):010x}\n")
            if len(lines) == 50000:
                out.writelines(lines)
                lines.clear()
        out.writelines(lines)


if __name__ == "__main__":
    main()
