#include "toolkit/application.h"

#include <QAccessibleObject>
#include <QFont>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QStyle>
#include <QStyleFactory>

#include <map>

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

} // namespace

void installFontSubstitutes()
{
    // "MS Sans Serif" has no Linux counterpart. Liberation Sans (metric twin of
    // Arial) matches the classic face's widths most closely among the fonts with
    // Cyrillic: 79/79/30 px against 80/78/29 px for the 11 px credits labels;
    // DejaVu Sans, fontconfig's default, runs 91/91/34 and overflows layouts.
    // The rest of the list is what fontconfig falls back to if it is missing.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
}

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

Application::Application(int& /*argc*/, char** argv)
{
    argv_[0] = argv[0];
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    installFontSubstitutes();
    QAccessible::installFactory(applicationAccessible);
}

Application::~Application()
{
    QAccessible::removeFactory(applicationAccessible);
}

bool Application::loadQtTranslation(const QLocale& language)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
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
