#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <functional>

namespace tavro {

// Runs the function later on the thread of `context`; nothing runs once the context is
// gone. Platform callbacks arrive on any thread and use this to reach the model.
inline void postTo(QObject *context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// Runs the function later on the main (GUI) thread.
inline void postToMainThread(std::function<void()> fn)
{
    postTo(QCoreApplication::instance(), std::move(fn));
}

} // namespace tavro
