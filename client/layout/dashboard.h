#pragma once
// The home page until the figures dashboard takes its place: a greeting.
#include "client/nav/appcontext.h"

#include <QWidget>

namespace mercavo {

class PageRegistry;

class Dashboard : public QWidget {
    Q_OBJECT
public:
    explicit Dashboard(AppContext &ctx, QWidget *parent = nullptr);
};

// Registers the layout's own pages ("Dashboard") unless a page of that name
// is registered already.
void registerLayoutPages(PageRegistry &registry);

} // namespace mercavo
