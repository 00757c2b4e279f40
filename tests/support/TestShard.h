#pragma once

#include <QApplication>
#include <QByteArray>
#include <QMetaMethod>
#include <QStringList>
#include <QtTest>

// One part of a long suite, so that CTest can run the parts side by side: with
// VLM_TEST_SHARD="k/n" in the environment, only every n-th test function from the k-th runs
// (in the order they are declared). Without it, or with any argument on the command line, the
// suite runs as QTEST_MAIN would run it.
namespace TestShard {

inline QStringList arguments(const QObject& test, int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QList<QByteArray> shard = qgetenv("VLM_TEST_SHARD").split('/');
    if (shard.size() != 2 || argc > 1)
        return arguments;
    bool partRead = false;
    bool countRead = false;
    const int part = shard.at(0).toInt(&partRead);
    const int count = shard.at(1).toInt(&countRead);
    if (!partRead || !countRead || count < 1 || part < 1 || part > count)
        return arguments;
    const QMetaObject* meta = test.metaObject();
    int index = 0;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || name == "initTestCase" || name == "cleanupTestCase" ||
            name == "init" || name == "cleanup" || name.endsWith("_data"))
            continue;
        if (index++ % count == part - 1)
            arguments.append(QString::fromLatin1(name));
    }
    return arguments;
}

} // namespace TestShard

// QTEST_MAIN for a widget suite that CTest runs in parts.
#define VLM_TEST_MAIN_SHARDED(TestObject)                                                          \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, TestShard::arguments(test, argc, argv));                        \
    }
