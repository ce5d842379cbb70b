// The floor of the start-up benchmark: a bare web-engine program that loads
// the main window's four panes from a page folder at once and prints LOADED
// when each has finished once. Nothing else of the program is in it.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_floor <page folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    std::vector<std::unique_ptr<QWebEngineView>> views;
    std::set<QWebEngineView*> finished;
    bool allOk = true;
    for (const char* name : {"BACK.HTM", "TOOLBAR.HTM", "MENUBAR.HTM", "MAIN.HTM"}) {
        auto view = std::make_unique<QWebEngineView>();
        QWebEngineView* v = view.get();
        QObject::connect(v, &QWebEngineView::loadFinished, [&, v](bool ok) {
            allOk = allOk && ok;
            if (finished.insert(v).second && finished.size() == 4) {
                std::puts(allOk ? "LOADED" : "FAILED");
                std::fflush(stdout);
                app.quit();
            }
        });
        v->resize(800, 600);
        v->show();
        v->load(QUrl::fromLocalFile(dir + "/" + QString::fromLatin1(name)));
        views.push_back(std::move(view));
    }
    return app.exec() == 0 && allOk ? 0 : 1;
}
