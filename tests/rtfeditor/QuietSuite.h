#pragma once

#include <QObject>

// A test suite during which the offscreen platform's notice that it ignores size hints stays out of the
// output; every other message goes on to Qt Test as before.
class QuietSuite : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
};
