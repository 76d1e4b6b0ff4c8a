#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

class QQmlApplicationEngine;

namespace lms {

class Providers;

// The root window of the app and the page a signed-out start shows first.
QUrl rootWindowUrl();

// Loads `root` into the engine once it has been compiled on the engine's loader
// thread; `alongside` (pages the first screen loads by address) are compiled
// with it. Returns at once: what the caller does next runs during the compile.
void loadRootWhenCompiled(QQmlApplicationEngine& engine, const QUrl& root, const QList<QUrl>& alongside);

// The start sequence shared by the executable and the launch benchmarks, after
// the engine and the container exist: the window compiles while the trust
// anchor (if any) and the fonts load and the stored session is checked with the
// service. A session confirmed before the window is made opens it on the catalog.
void launchApp(QQmlApplicationEngine& engine, Providers& providers, const QByteArray& trustAnchorPem = {});

} // namespace lms
