// Pictures of the chat against bare baselines, in one run (part of
// bench_chat):
//
// - prepare: a 4000 x 3000 JPEG picked from the photo library, prepared for
//   sending (decoded, scaled, encoded, both files written, the row stored
//   and its upload started) against a bare libjpeg decode of the file and
//   encode of the picture; also reports the longest stretch the main thread
//   was busy (`main_ms`);
// - upload: nine prepared pictures (big and small files) sent through the
//   devserver's file proxy up to their bodies going out, against bare HTTP
//   uploads of the same bytes one after another (`ratio`) and four at a
//   time, as wide as the app's upload client (`ratio_4_wide`);
// - viewer: the full-screen viewer opened on a conversation of 10,000
//   pictures (the rows read, the pages in view built) against reading the
//   same rows from the store.
//
// Each benchmark reports `ratio` = baseline time / app time.

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/AppChatFileService.h"
#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ChatPictureSender.h"
#include "chat/screen/core/ChatSender.h"
#include "chat/screen/core/ChatUploads.h"
#include "chat/screen/testing/FakeChatEngine.h"
#include "chat/screen/testing/RecordingFileTransfer.h"
#include "chat/screen/viewer/LookBigImageViewController.h"
#include "net/AFNetworkManager.h"
#include "net/IMUpLoadOperation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/SampleMedia.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/Database.h"
#include "store/messages/IMDBAction.h"
#include "tools/devserver/DevServer.h"
#include "bench/Smoke.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Elapsed time in seconds as a double. steady_clock never runs backwards, so the result is not
// negative even if the wall clock is changed during a run.
double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The app, a store and a photo library of one 4000 x 3000 picture.
struct PictureWorld {
    AppTestEnvironment env;
    std::shared_ptr<IMDBAction> store;
    std::shared_ptr<chatcore::testing::FakeChatEngine> engine =
        std::make_shared<chatcore::testing::FakeChatEngine>();
    fs::path libraryRoot;
    std::shared_ptr<media::PhotoLibrary> library;
    std::string bigJpeg;

    PictureWorld() {
        // The thread that first calls world() becomes the main loop's thread. The benchmark
        // functions later drain that loop themselves through pumpMain, so they have to run on this
        // same thread.
        foundation::RunLoop::main().bindToCurrentThread();
        env.app().setUserMobile("13800000001");
        store = IMDBAction::openFile(fs::path(env.documents()) / "IM_pictures.db",
                                     std::make_shared<AppIMDBServices>(env.app()))
                    .value();
        libraryRoot = fs::path(env.documents()) / "Pictures";
        fs::create_directories(libraryRoot);
        // One encoding serves both sides: it is written into the library folder for the app to
        // pick and kept in memory for bareDecodeEncode, so both start from identical bytes.
        bigJpeg = media::jpegRepresentation(media::samplePicture(4000, 3000, 11), 0.92).value();
        (void)foundation::files::writeAtomically(libraryRoot / "IMG_4000x3000.jpg", bigJpeg);
        library = std::make_shared<media::PhotoLibrary>(libraryRoot, fs::path(env.documents()) / "thumbs");
    }

    // Declaration order matters: `pictures` is built from `*sender` and `*uploads`, and members
    // are destroyed in reverse order, so it goes away before the two objects it was given.
    struct Sender {
        chatcore::ChatConversation conversation;
        std::unique_ptr<chatcore::ChatSender> sender;
        std::unique_ptr<chatcore::ChatUploads> uploads;
        std::unique_ptr<chatcore::ChatPictureSender> pictures;
    };
    // Wires a new sending chain for one peer. The store, engine and app are shared by every chain,
    // so the engine's counts carry over between benchmarks; the file transfer is the part a caller
    // chooses, either a recording one or one that talks to a server.
    std::unique_ptr<Sender> senderOver(std::shared_ptr<chatcore::ChatFileTransfer> files,
                                       const std::string& peer) {
        // Allocated on the heap before the parts are wired, so the conversation and the objects
        // `pictures` is given keep their addresses when the result is returned.
        auto s = std::make_unique<Sender>();
        s->conversation.mode = "chat";
        s->conversation.jid = peer;
        // A local copy of the shared pointer, captured by value in the lambdas below, so each of
        // them keeps the store alive by itself without holding a pointer to this world.
        auto db = store;
        s->sender = std::make_unique<chatcore::ChatSender>(
            s->conversation, [db] { return db; }, engine, env.app(), [](const std::string&) {});
        s->uploads = std::make_unique<chatcore::ChatUploads>(
            s->conversation, [db] { return db; },
            std::make_shared<AppChatFileService>(env.app(), [] { return std::string(); }), std::move(files),
            engine, nullptr);
        s->pictures = std::make_unique<chatcore::ChatPictureSender>(s->conversation, *s->sender,
                                                                    *s->uploads, env.app());
        return s;
    }
};

// Built on the first call. The benchmarks call it ahead of their timing loops, so creating the
// store and encoding the large picture is not measured.
PictureWorld& world() {
    static PictureWorld* w = new PictureWorld();  // lives to the end of the process
    return *w;
}

// --- Bare libjpeg: decode the file whole, encode the picture at full quality ---

struct JpegError {
    // Must stay the first member: libjpeg only keeps a pointer to `mgr`, and onJpegError casts
    // that pointer back to JpegError, which works only while both share the same address.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. This one
// jumps back to the setjmp of the struct that owns the error manager, where the value 1 selects
// the cleanup branch.
void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Returns the size in bytes of the newly encoded JPEG, or 0 if libjpeg reports an error. Decoding
// and encoding each have their own error struct and jump target, so a failure releases the codec
// object in use at that point.
std::size_t bareDecodeEncode(const std::string& file) {
    jpeg_decompress_struct in{};
    JpegError inError{};
    // jpeg_std_error fills in the whole manager, so error_exit has to be replaced after this call
    // or the replacement would be overwritten.
    in.err = jpeg_std_error(&inError.mgr);
    inError.mgr.error_exit = onJpegError;
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    // Set before jpeg_create_decompress, because that call can already raise an error. `pixels` is
    // declared above, so a jump back here does not leave the scope of a vector without destroying
    // it.
    if (setjmp(inError.jump)) {
        jpeg_destroy_decompress(&in);
        return 0;
    }
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&in, TRUE);
    // Has to sit between jpeg_read_header, which picks a default output colour space, and
    // jpeg_start_decompress, which fixes it. The row arithmetic below relies on the three bytes
    // per pixel this gives.
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    width = static_cast<int>(in.output_width);
    height = static_cast<int>(in.output_height);
    // The cast comes first so the whole product is computed in size_t. A 4000 x 3000 picture takes
    // 4000 * 3000 * 3 = 36,000,000 bytes.
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    while (in.output_scanline < in.output_height) {
        unsigned char* row = pixels.data() + static_cast<std::size_t>(in.output_scanline) * width * 3;
        jpeg_read_scanlines(&in, &row, 1);
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);

    jpeg_compress_struct out{};
    JpegError outError{};
    out.err = jpeg_std_error(&outError.mgr);
    outError.mgr.error_exit = onJpegError;
    // A null buffer with size 0 makes jpeg_mem_dest allocate and grow the memory itself. It
    // belongs to this function, which must release it with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(outError.jump)) {
        jpeg_destroy_compress(&out);
        std::free(buffer);
        return 0;
    }
    jpeg_create_compress(&out);
    jpeg_mem_dest(&out, &buffer, &size);
    out.image_width = static_cast<JDIMENSION>(width);
    out.image_height = static_cast<JDIMENSION>(height);
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that is set first. They also reset the
    // quality, so jpeg_set_quality must follow.
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 100, TRUE);
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < out.image_height) {
        unsigned char* row = pixels.data() + static_cast<std::size_t>(out.next_scanline) * width * 3;
        jpeg_write_scanlines(&out, &row, 1);
    }
    // Flushes the last data and stores the final length in `size`, which is why the return value
    // is valid only after this call.
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    std::free(buffer);
    return size;
}

// Runs the main thread's posted blocks until `done`; the longest stretch
// of blocks run in one go goes into `longest`.
void pumpMain(const std::function<bool()>& done, double& longest) {
    auto& loop = foundation::RunLoop::main();
    // `done` is tested before any block runs, so a condition that already holds returns at once
    // and leaves `longest` alone. There is no time limit: the condition must come true through
    // main-thread blocks or other threads.
    while (!done()) {
        const auto start = Clock::now();
        // One call counts as one stretch: two blocks of 3 ms and 4 ms run together give 7 ms. When
        // nothing ran, the thread sleeps briefly to leave the processor to the workers, and that
        // wait is not counted as busy.
        const std::size_t ran = loop.runUntilIdle();
        if (ran > 0)
            longest = std::max(longest, since(start));
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_PrepareA4000x3000Picture(benchmark::State& state) {
    auto& w = world();
    auto files = std::make_shared<chatcore::testing::RecordingFileTransfer>();
    auto s = w.senderOver(files, "13900300000");
    const auto asset = w.library->albums().value().front().assets.front();
    double app = 0;
    double longestMain = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The recorded uploads pile up over the rounds, so each round waits for the list to grow
        // past its own starting size rather than for a fixed count.
        const std::size_t before = files->uploads.size();
        // Captured by reference in the callback. pumpMain does not return until it is true, so the
        // variable outlives the callback that sets it.
        bool stored = false;
        const auto callStart = Clock::now();
        s->pictures->sendAssets(w.library, {asset}, false, [&] { stored = true; });
        // sendAssets itself runs on the main thread before pumpMain takes over, so its own
        // duration has to be added to the busy-time measurement here.
        longestMain = std::max(longestMain, since(callStart));
        pumpMain([&] { return stored && files->uploads.size() > before; }, longestMain);
        app += since(start);
    }
    // The baseline repeats as often as the app did, so the totals compare directly: 3 s bare
    // against 2 s in the app gives a ratio of 1.5, and above 1 the app is faster.
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(bareDecodeEncode(w.bigJpeg));
    const double bare = since(start);
    state.counters["ratio"] = bare / app;
    state.counters["main_ms"] = longestMain * 1000;
}
// Wall-clock time is needed because pumpMain sleeps while it waits for work done elsewhere, which
// the main thread's CPU time would leave out.
BENCHMARK(BM_PrepareA4000x3000Picture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(10));

// --- Nine pictures through the devserver ---

struct Server {
    std::unique_ptr<devserver::DevServer> server;
    std::shared_ptr<net::AFNetworkManager> manager;
    std::string base;

    Server() {
        devserver::Config config;
        config.stateDir = fs::path(world().env.documents()) / "devserver";
        config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
        server = std::make_unique<devserver::DevServer>(config);
        if (auto started = server->start(); !started.isOk()) {
            std::fprintf(stderr, "devserver: %s\n", started.message().c_str());
            std::abort();
        }
        // Read only after start() has succeeded; the manager's service addresses are all derived
        // from this base.
        base = server->baseUrl();
        net::AFNetworkManager::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(base, "conference.kovara.local");
        manager = net::AFNetworkManager::create(world().env.app(), options);
    }
};

void BM_NinePicturesThroughTheDevserver(benchmark::State& state) {
    auto& w = world();
    // Static because the library may call this function several times while it settles on an
    // iteration count; the server is started once and reused.
    static Server* server = new Server();
    auto s = w.senderOver(chatcore::managerTransfer(server->manager, server->manager), "13900400000");
    // Nine pictures prepared once; each round stores nine rows naming them.
    std::vector<chatcore::PictureFileNames> names;
    const fs::path folder = w.env.app().getImageInfoPath();
    for (int i = 0; i < 9; ++i) {
        chatcore::PictureFileNames n{"bench-" + std::to_string(i) + "-big.jpg",
                                     "bench-" + std::to_string(i) + "-small.jpg"};
        // Even indexes give landscape pictures of 1600 x 1200, odd ones portrait pictures of 1200
        // x 1600, and the last argument runs from 20 to 28 so each picture is generated from a
        // different value.
        auto prepared = chatcore::prepareCompressedPicture(
            media::samplePicture(i % 2 ? 1200 : 1600, i % 2 ? 1600 : 1200, 20 + i), 640, folder, n);
        if (!prepared.isOk())
            std::abort();
        names.push_back(n);
    }
    double app = 0;
    double longestMain = 0;
    for (auto _ : state) {
        // Storing the rows is setup: it is kept out of the reported time by the pause, and out of
        // `app` because that clock starts only after ResumeTiming.
        state.PauseTiming();
        std::vector<std::string> ids;
        for (const auto& n : names) {
            chatcore::ChatSender::Row row;
            row.style = "2";
            row.message = "kovara";
            row.bigName = n.big;
            row.smallName = n.small;
            ids.push_back(s->sender->storeRow(row).messageId);
        }
        // The engine is shared and never cleared here, so the round is over when nine more
        // messages were sent: starting from 9, it waits for 18.
        const std::size_t before = w.engine->sent.size();
        state.ResumeTiming();
        const auto start = Clock::now();
        for (const auto& id : ids)
            s->uploads->completeAndSend(id);
        pumpMain([&] { return w.engine->sent.size() >= before + names.size(); }, longestMain);
        app += since(start);
    }
    // The same bytes, posted one after another to the same address.
    http::HttpClient client;
    // Nine pictures with a big and a small file each make 18 posts. The bytes are read into memory
    // before the clock starts, so the baselines contain no disk reads.
    std::vector<std::pair<std::string, std::string>> posts;
    for (const auto& n : names) {
        for (const auto& name : {n.big, n.small}) {
            const foundation::Json object{{"UPLOAD_FILE_DOCUMET", folder.string()}, {"UPLOAD_FILE_NAME", name}};
            posts.emplace_back(net::IMUpLoadOperation::uploadAddress(object, server->manager->addresses()),
                               foundation::files::readFile(folder / name).value());
        }
    }
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        for (const auto& [url, bytes] : posts) {
            auto reply = client.perform(http::Request::post(url, http::Body::bytes(bytes), "image/jpeg"));
            if (!reply.isOk() || reply->statusCode != 200)
                std::abort();
        }
    }
    const double bare = since(start);
    // The same posts four at a time, as wide as the app's upload client.
    const auto parallelStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        std::vector<std::thread> senders;
        // Each thread takes every fourth post from its own lane: lane 0 sends 0, 4, 8, 12 and 16,
        // lane 3 sends 3, 7, 11 and 15. No post is sent twice in a round, and `posts` is only
        // read, so it needs no lock.
        for (std::size_t lane = 0; lane < 4; ++lane) {
            senders.emplace_back([&posts, lane] {
                http::HttpClient own;
                for (std::size_t k = lane; k < posts.size(); k += 4) {
                    auto reply = own.perform(http::Request::post(
                        posts[k].first, http::Body::bytes(posts[k].second), "image/jpeg"));
                    if (!reply.isOk() || reply->statusCode != 200)
                        std::abort();
                }
            });
        }
        for (auto& t : senders)
            t.join();
    }
    const double parallel = since(parallelStart);
    state.counters["ratio"] = bare / app;
    state.counters["ratio_4_wide"] = parallel / app;
    state.counters["main_ms"] = longestMain * 1000;
}
BENCHMARK(BM_NinePicturesThroughTheDevserver)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The viewer on 10,000 pictures ---

void BM_OpenViewerOn10000Pictures(benchmark::State& state) {
    auto& w = world();
    const std::string peer = "13900500000";
    // The smoke run's conversation has a few hundred.
    static const int kPictures = static_cast<int>(bench::sized(10000, 200));
    // The store outlives this function, which may be called more than once, so the flag keeps the
    // same message ids from being inserted again.
    static bool filled = false;
    if (!filled) {
        // All rows go in inside one transaction; without it every insert would be committed
        // separately and filling would take far longer.
        w.store->dbQueue().inDatabase([&](store::Database& db) {
            (void)db.exec("begin");
            for (int i = 0; i < kPictures; ++i) {
                char date[32];
                // Times rise strictly with `i`, one minute per row, with the month stepping every
                // 4,000 rows. Row 4321 gets month 2, day 1 + 3 = 4 and time 00:01:01. The
                // remainder by 28 keeps the day valid in every month.
                std::snprintf(date, sizeof date, "2026-%02d-%02d %02d:%02d:%02d", 1 + i / 4000,
                              1 + i / 1440 % 28, i / 60 % 24, i % 60, i % 60);
                const std::string id = "v" + std::to_string(i);
                w.store->insertMessageInfoAndMode(
                    std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), peer, id,
                    std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||filesize=52000"),
                    std::string("model_0"), std::string(date), std::string("2"), std::string("2"),
                    std::string("kovara"), "/00/09/" + id + ".jpg",
                    "/00/09/" + id + "-s.jpg", std::string("kovara"), std::string("kovara"), db);
            }
            (void)db.exec("commit");
        });
        filled = true;
    }
    auto files = std::make_shared<chatcore::testing::RecordingFileTransfer>();
    media::ImageDownloadCache::Options options;
    // Nothing is fetched: the fetcher never answers.
    class Silent : public media::ImageFetcher {
      public:
        std::function<void()> fetch(const std::string&, Progress, Done) override { return [] {}; }
    };
    auto cache = std::make_shared<media::ImageDownloadCache>(options, std::make_shared<Silent>());
    double app = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        LookBigImageViewController::Dependencies deps;
        deps.store = [db = w.store] { return db; };
        deps.app = &w.env.app();
        deps.files = files;
        deps.pictures = cache;
        deps.photoLibrary = w.library;
        auto viewer = std::make_shared<LookBigImageViewController>(deps);
        viewer->lbiJid = peer;
        viewer->lbiMode = "chat";
        // The middle picture, v5000 of 10,000, has a neighbour on both sides, which is what the
        // check for three built pages below depends on.
        viewer->curMessageID = "v" + std::to_string(kPictures / 2);
        viewer->view();
        viewer->viewWillLayoutSubviews();
        // Stops the run if the viewer did less than the full work, since a short row list or
        // missing pages would make the app's time look better than it is.
        if (viewer->builtPages().size() != 3 || viewer->imageCount() != kPictures)
            std::abort();
        // Closed again, as the baseline's rows are freed each time.
        viewer.reset();
        app += since(start);
        // Runs whatever the closed viewer left on the main loop, after `app` was updated, so that
        // one round's leftovers do not slow the next.
        foundation::RunLoop::main().runUntilIdle();
    }
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(w.store->getAllImageMessagesByMode("chat", peer));
    const double bare = since(start);
    state.counters["ratio"] = bare / app;
}
BENCHMARK(BM_OpenViewerOn10000Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
