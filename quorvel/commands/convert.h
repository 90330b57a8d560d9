// The convert command: a cleaned all-text Parquet copy of one input file, for the
// desktop's table viewer. It registers itself with the command line.
#pragma once
