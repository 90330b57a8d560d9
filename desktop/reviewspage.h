// The Reviews page: every earlier review, newest first, grouped by day, each card
// reopening its results folder.
#pragma once

class MainWindow;
class QWidget;

QWidget* buildReviewsPage(MainWindow* window);
