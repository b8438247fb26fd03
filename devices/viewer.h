// What a page around the picture shows beside it (the show's outline and position, a tool's
// progress) and the viewer's requests to play on from another time. Only a backend with such a
// page selects hooks; elsewhere these calls do nothing.
#pragma once

struct ViewerHooks {
    // The show's length, the starts of its scenes (demo seconds, ascending) and each scene's name
    // (empty for none).
    void (*outline)(double length, const double *scene_starts, const char *const *scene_names,
                    int scene_count);
    // The demo second of the frame just drawn, and whether play is paused.
    void (*position)(double t, bool paused);
    // A measuring tool's report so far (text of whole lines) after done of total steps.
    void (*progress)(const char *report, int done, int total);
    // Takes the newest request to play on from demo second *t; false when there is none.
    bool (*take_seek)(double *t);
};

// Makes hooks receive the calls below (null: none). The hooks must outlive the program's run.
void viewer_select(const ViewerHooks *hooks);

// Tells the viewer how long the show is, where its count scenes start and the name of each (the
// effects it shows; empty for none). The arrays need to last only for the call.
void viewer_show_outline(double length, const double *scene_starts, const char *const *scene_names,
                         int count);
// Tells the viewer what the picture now shows: demo second t, paused or playing.
void viewer_show_position(double t, bool paused);
// Tells the viewer how far a measuring tool has come: report holds its lines so far.
void viewer_show_progress(const char *report, int done, int total);
// The newest demo second the viewer asked to play on from, taken once; false when none is pending.
bool viewer_take_seek(double *t);
