/*
 * Admits an href by its scheme alone after a strict parse, so a relative link, having no scheme,
 * is refused.
 */
#include "MailLinks.h"

#include <QUrl>

namespace RTFEditor {

bool IsMailLink(const QString& href) {
    if (href.isEmpty()) return false;
    const QUrl url(href, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

}  // namespace RTFEditor
