// The viewer's page around the picture, through the hooks a backend selected.
#include "devices/viewer.h"

namespace {
// Null until viewer_select runs. Every call below checks both it and the one hook it needs, so a
// backend that selects no hooks, or leaves a hook null, turns that call into nothing.
const ViewerHooks *viewer_hooks = nullptr;
}

void viewer_select(const ViewerHooks *hooks) {
    viewer_hooks = hooks;
}

void viewer_show_outline(double length, const double *scene_starts, const char *const *scene_names,
                         int count) {
    if (viewer_hooks && viewer_hooks->outline)
        viewer_hooks->outline(length, scene_starts, scene_names, count);
}

void viewer_show_position(double t, bool paused) {
    if (viewer_hooks && viewer_hooks->position) viewer_hooks->position(t, paused);
}

void viewer_show_progress(const char *report, int done, int total) {
    if (viewer_hooks && viewer_hooks->progress) viewer_hooks->progress(report, done, total);
}

// With no hooks or no take_seek this returns false and leaves *t as it was.
bool viewer_take_seek(double *t) {
    return viewer_hooks && viewer_hooks->take_seek && viewer_hooks->take_seek(t);
}
