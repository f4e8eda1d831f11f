#include "toolkit/application.h"

#include <QAccessibleObject>
#include <QFont>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tk {
namespace {

QString& displayNameStore() // GUI thread only
{
    static QString name;
    return name;
}

// The application as assistive technology lists it, under its display name.
class ApplicationAccessible : public QAccessibleApplication {
public:
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && !displayNameStore().isEmpty())
            return displayNameStore();
        return QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* applicationAccessible(const QString& className, QObject* object)
{
    if (object != QCoreApplication::instance() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new ApplicationAccessible; // Qt owns it
}

// Watches Qt's messages while the application object is being made. When
// no platform plugin starts, Qt reports why (a plugin that cannot open its
// display names the display; a plugin asked for that is not installed is
// named as missing), then a fatal message that lists the plugins there are,
// advises reinstalling and aborts. The lines of Qt's plugin loader are held
// until that fatal message. If the display is what failed, they and the
// fatal message give way to the caller's message; otherwise (the plugin is
// missing or failed for a reason of its own) Qt's own diagnosis is kept. The
// process then exits with status 1: no abort, no core. When Qt is told to
// abort on a warning, nothing is held: the line that aborts is seen first.
class PlatformStartWatch {
public:
    explicit PlatformStartWatch(QString noDisplayMessage)
        : noDisplayMessage_(std::move(noDisplayMessage)),
          warningsAbort_(warningsMayAbort())
    {
        current_ = this;
        previous_ = qInstallMessageHandler(&PlatformStartWatch::handle);
    }
    ~PlatformStartWatch()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
        passHeld(); // Qt fell back to another plugin: nothing is lost
    }
    PlatformStartWatch(const PlatformStartWatch&) = delete;
    PlatformStartWatch& operator=(const PlatformStartWatch&) = delete;

private:
    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };

    // Qt's rule: QT_FATAL_WARNINGS (or QT_FATAL_CRITICALS) set to anything but
    // 0 makes some warning abort, maybe the very next.
    static bool warningsMayAbort()
    {
        for (const char* name : {"QT_FATAL_WARNINGS", "QT_FATAL_CRITICALS"}) {
            const QByteArray value = qgetenv(name);
            bool isNumber = false;
            if (!value.isEmpty() && (value.toInt(&isNumber, 0) != 0 || !isNumber))
                return true;
        }
        return false;
    }

    static void pass(QtMessageHandler to, QtMsgType type, const char* category, const QString& text)
    {
        const QMessageLogContext context(nullptr, 0, nullptr, category);
        to(type, context, text);
    }

    void passHeld()
    {
        for (const Held& m : held_)
            pass(previous_, m.type, m.category.c_str(), m.text);
        held_.clear();
    }

    [[noreturn]] void failToStart(const std::string& category, const QString& fatalText)
    {
        if (displayFailed_ && !pluginMissing_) {
            const QByteArray line = noDisplayMessage_.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        } else {
            passHeld();
            pass(previous_, QtCriticalMsg, category.c_str(), fatalText.trimmed());
        }
        std::fflush(stderr);
        std::_Exit(1); // nothing went wrong inside the program
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        PlatformStartWatch& self = *current_;
        const std::lock_guard lock(self.mutex_);
        const std::string category = context.category != nullptr ? context.category : "";
        if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin")))
            self.failToStart(category, text);
        if (category == "qt.qpa.plugin") {
            if (text.contains(QLatin1String("Could not find the Qt platform plugin")))
                self.pluginMissing_ = true;
            if (!self.warningsAbort_) {
                self.held_.push_back({type, category, text});
                return;
            }
        }
        if (text.contains(QLatin1String("display"), Qt::CaseInsensitive))
            self.displayFailed_ = true; // "could not connect to display", "Failed to create wl_display"
        self.previous_(type, context, text);
    }

    static inline PlatformStartWatch* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QString noDisplayMessage_;
    std::vector<Held> held_;
    bool warningsAbort_;
    bool displayFailed_ = false;
    bool pluginMissing_ = false;
    std::mutex mutex_; // Qt may report from a thread of its own
};

QString defaultNoDisplayMessage()
{
#ifdef _WIN32
    return QStringLiteral("Could not open a window on the Windows desktop.");
#else
    return QStringLiteral("Could not open a graphical display: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland).");
#endif
}

// The look, whatever the command line or the environment asks for. Windows
// users get the platform's own style, which draws with the theme when one is
// active and in the classic look otherwise, and the system colours Qt reads
// from the platform. Elsewhere Fusion with its own light palette keeps the
// window's fixed colours readable under any desktop theme.
void applyLook()
{
#ifdef _WIN32
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("windowsvista")));
#else
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
#endif
}

} // namespace

QFont faceFont(const QString& faceName, int pixelSize)
{
    static std::map<QString, QString> families; // GUI thread only
    auto it = families.find(faceName);
    if (it == families.end())
        it = families.emplace(faceName, Application::resolvedFamily(faceName)).first;
    QFont font(it->second);
    font.setPixelSize(pixelSize);
    return font;
}

Application::Application(int& /*argc*/, char** argv, QString noDisplayMessage)
{
    argv_[0] = argv[0];
    for (char* option : prepareDesktopIntegration())
        argv_.at(static_cast<std::size_t>(argc_++)) = option;
    {
        const PlatformStartWatch watch(noDisplayMessage.isEmpty() ? defaultNoDisplayMessage()
                                                                  : std::move(noDisplayMessage));
        app_ = std::make_unique<QApplication>(argc_, argv_.data());
    }
    applyLook();
    desktopSettings_ = std::make_unique<DesktopSettings>();
    QAccessible::installFactory(applicationAccessible); // kept once, until the application ends
}

Application::~Application() = default;

bool Application::loadQtTranslation(const QLocale& language)
{
    auto translator = std::make_unique<QTranslator>();
    const auto loadFrom = [&](const QString& folder) {
        return translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    };
    if (!loadFrom(QLibraryInfo::path(QLibraryInfo::TranslationsPath)) && !loadFrom(kEmbeddedTranslations))
        return false;
    if (qtTranslator_)
        QCoreApplication::removeTranslator(qtTranslator_.get());
    qtTranslator_ = std::move(translator);
    return QCoreApplication::installTranslator(qtTranslator_.get());
}

void Application::setDisplayName(const QString& name)
{
    displayNameStore() = name;
    QAccessibleEvent changed(QCoreApplication::instance(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

QString Application::displayName()
{
    return displayNameStore();
}

int Application::run()
{
    return QApplication::exec();
}

QString Application::resolvedFamily(const QString& faceName)
{
    return QFontInfo(QFont(faceName)).family();
}

} // namespace tk
