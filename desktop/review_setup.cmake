# The reconcile form and the start page: the form's parts (file cards, match card, column
# grid, "more" panel and currency blocks), the start page with its cards and recent
# reviews; with their Qt Test programs.
list(APPEND DESKTOP_SOURCES
  reconciledialog.cpp reconciledialog.h
  formgrid.cpp formgrid.h
  matchcard.cpp matchcard.h
  morepanel.cpp morepanel.h
  currencyblock.cpp currencyblock.h
  cardbutton.cpp cardbutton.h
  rowheightfollowstext.cpp rowheightfollowstext.h
  recentreview.cpp recentreview.h
)

quorvel_desktop_test(desktop_reconciledialog_tests tests/review_setup/reconciledialog_test.cpp
  tests/review_setup/review_setup_support.h)
quorvel_desktop_test(desktop_welcomepage_tests tests/review_setup/welcomepage_test.cpp
  tests/review_setup/review_setup_support.h)
