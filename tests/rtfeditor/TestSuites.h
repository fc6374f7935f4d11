/*
 * Declares one factory per test suite; each returns the suite as a QObject that the caller owns.
 */
#pragma once

#include <QObject>

#include <memory>

std::unique_ptr<QObject> MakeRoundTripTest();
std::unique_ptr<QObject> MakeFormattingTest();
std::unique_ptr<QObject> MakePasteTest();
std::unique_ptr<QObject> MakeMailHtmlTest();
std::unique_ptr<QObject> MakeLargeBodyTest();
std::unique_ptr<QObject> MakeSpellingTest();
std::unique_ptr<QObject> MakeBodyFillTest();
