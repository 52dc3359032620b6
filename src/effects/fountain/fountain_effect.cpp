#include "effects/fountain/fountain_effect.h"

#include <cmath>

#include "archive/data_archive.h"
#include "sequencing/demo_state.h"

namespace {

constexpr double kDegrees = 0.01745277777777778;
constexpr float kOrbitStep = 1.5f;  // degrees of azimuth a step while the camera circles
// A word keeps turning on the water to read from the circling camera: it steers about the
// vertical towards where the camera will be kWordLeadSteps on, pulled by the angle still to go
// and damped; the lead is the lag at which that pull keeps the word turning as fast as the
// camera circles, (1 - damping) / pull steps. So a word comes turned for the camera and already
// turning with it, reads level however long it floats, and eases into its new heading when the
// orbit stops or starts again. (A word turned only as it came was upside down two bars later.)
constexpr int kWordLeadSteps = 20;
constexpr float kWordTurnPull = 0.006f;
constexpr float kWordTurnDamping = 0.88f;
const Vector3 kPoolOrigin{-25.0f, -25.0f, -20.0f};
constexpr float kPoolSize = 50.0f;
constexpr float kPoolDepth = 15.0f;
constexpr float kBurstStrength = 20.0f;
const Vector3 kBurstCentre{0.0f, 0.0f, -10.0f};

DataArchive& SourceArchive(DataArchive* archive) {
  DataArchive* source = archive != nullptr ? archive : dataArchive;
  if (source == nullptr) FatalError("Error reading pfuenteagua.tga: no data archive is open");
  return *source;
}

std::vector<uint8_t> LoadFont(DataArchive& archive) {
  std::vector<uint8_t> bitmap;
  const std::string fault = ReadFountainFont(archive, bitmap);
  if (!fault.empty()) FatalError(fault.c_str());
  return bitmap;
}

}  // namespace

const std::array<const char*, FountainEffect::kWordCount> FountainEffect::kWords = {
    "HEY", "THIS", "IS", "THE", "REAL", "WATER", "DREAM"};

std::string ReadFountainFont(DataArchive& archive, std::vector<uint8_t>& bitmap) {
  const std::string name = FountainEffect::kFontEntry;
  if (!archive.Find(FountainEffect::kFontEntry)) return "Error reading " + name + ": entry missing";
  const uint64_t available = archive.End() - archive.Position();
  const uint64_t needed = FountainEffect::kFontHeaderBytes + JellyWord::kFontBytes;
  if (available < needed) {
    return "Error reading " + name + ": letter pixels at offset " +
           std::to_string(FountainEffect::kFontHeaderBytes) + " need " +
           std::to_string(JellyWord::kFontBytes) + " bytes, the entry holds " +
           std::to_string(available);
  }
  bitmap.assign(JellyWord::kFontBytes, 0xFF);
  archive.ReadBytes(bitmap.data(), FountainEffect::kFontHeaderBytes);
  archive.ReadBytes(bitmap.data(), JellyWord::kFontBytes);
  return {};
}

FountainEffect::FountainEffect(DataArchive* archive)
    : fontBitmap(LoadFont(SourceArchive(archive))),
      words([this] {
        std::vector<JellyWord> built;
        built.reserve(kWordCount);
        for (const char* text : kWords) built.emplace_back(*this, text, fontBitmap.data());
        return built;
      }()),
      water(*this, kWaterCells, kPoolOrigin, kPoolSize),
      rain(*this, water, kDropCount),
      pool(*this, kPoolOrigin, kPoolSize, kPoolDepth) {
  PlaceCamera();
}

void FountainEffect::Init() {
  fieldOfView = 20.0f;
  projScale = static_cast<float>(1.0 / std::tan(10.0));
  Renderer& renderer = TheRenderer();
  screenWidth = renderer.Width();
  screenHeight = renderer.Height();
  aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  textureSlots[kSkySlot] = renderer.LoadTexture(dataArchive, "pcielo.tga", kPictureTga24);
  textureSlots[kStoneSlot] = renderer.LoadTexture(dataArchive, "psuelo.tga", kPictureTga24);
}

void FountainEffect::Activate() {
  TheRenderer().Device()->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  TurnCurrentWordToTheCamera();
  viewBefore.Forget();
  water.ForgetHistory();
  rain.ForgetHistory();
  for (JellyWord& word : words) word.ForgetHistory();
}

void FountainEffect::PlaceCamera() { camera = CameraAt(azimuth); }

FountainCamera FountainEffect::CameraAt(float azimuthDegrees) const {
  FountainCamera placed = camera;
  const double a = azimuthDegrees * kDegrees;
  const double b = polar * kDegrees;
  placed.eye = {static_cast<float>(radius * std::cos(a) * std::sin(b)),
                static_cast<float>(radius * std::sin(a) * std::sin(b)),
                static_cast<float>(radius * std::cos(b))};
  placed.upHint = {0.0f, 0.0f, 1.0f};
  placed.Aim();
  return placed;
}

FountainCamera FountainEffect::CameraAhead() const {
  return orbiting != 0 ? CameraAt(azimuth + kOrbitStep * kWordLeadSteps) : camera;
}

void FountainEffect::TurnCurrentWordToTheCamera() {
  CurrentWord().TurnToReadAlong(camera.right, camera.forward);
  wordTurnSpeed = orbiting != 0 ? static_cast<float>(kOrbitStep * kDegrees) : 0.0f;
}

float FountainEffect::SteerCurrentWord() {
  const JellyWord& word = CurrentWord();
  // Burst, its pieces drift where the burst sends them.
  if (word.broken != 0) return wordTurnSpeed = 0.0f;
  const FountainCamera ahead = CameraAhead();
  wordTurnSpeed = wordTurnSpeed * kWordTurnDamping +
                  word.TurnToRead(ahead.right, ahead.forward) * kWordTurnPull;
  return wordTurnSpeed;
}

void FountainEffect::Tick() {
  viewBefore.Keep({camera, projScale});
  zoomVelocity += (1.0f - zoom) * 0.1f;
  zoom += zoomVelocity;
  zoomVelocity *= 0.95f;
  projScale = static_cast<float>(1.0 / std::tan((1.0f - zoom * 0.02f) * fieldOfView * 0.5f));
  // A quick run of zoom punches swings the angle past a pole of the tangent, where the scale
  // would blow up and turn the picture over; it holds the closest zoom instead.
  if (!(projScale > 0.0f && projScale <= kMaxProjScale)) projScale = kMaxProjScale;

  if (orbiting != 0) {
    azimuth += kOrbitStep;
    polarVelocity += (polarTarget - polar) * 0.1f;
    polar += polarVelocity;
    polarVelocity *= 0.9f;
    if (polar < 0.0f) polar = 0.01f;
    PlaceCamera();
  }

  CurrentWord().Tick(water, pool, SteerCurrentWord());
  water.Tick();
  rain.Tick();
  viewBefore.Settle({camera, projScale});
}

void FountainEffect::Render() {
  // A frame between two steps looks from the view part of the way from the step before; the
  // step's own view is back in place afterwards, with the light that follows the eye.
  const View now{camera, projScale};
  const float alpha = FrameAlpha();
  if (alpha < 1.0f && viewBefore.Valid()) {
    const View& before = viewBefore.Previous();
    camera.eye = MixVector(before.camera.eye, now.camera.eye, alpha);
    camera.target = MixVector(before.camera.target, now.camera.target, alpha);
    camera.Aim();
    projScale = Mix(before.projScale, now.projScale, alpha);
  }
  RenderNow();
  camera = now.camera;
  projScale = now.projScale;
  lights[1].position = camera.eye;
}

void FountainEffect::RenderNow() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  lights[1].position = camera.eye;

  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  renderer.UnbindTexture();

  JellyWord& word = CurrentWord();
  if (word.broken == 0) {
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    word.Draw();
  }

  renderer.BindTexture(textureSlots[kStoneSlot]);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  pool.Draw();

  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  renderer.BindTexture(textureSlots[kSkySlot]);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
  water.Draw();
  renderer.UnbindTexture();

  if (word.broken != 0) {
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    word.Draw();
  }

  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  renderer.UnbindTexture();
  rain.Draw();
}

int FountainEffect::OnCommand(int command) {
  switch (command & 0xFF) {
    case 150:
      polarTarget = polarTarget == 60.0f ? 30.0f : 60.0f;
      break;
    case 151:
      zoomVelocity += 0.2f;
      break;
    case 152:
      CurrentWord().Explode(kBurstStrength, kBurstCentre);
      break;
    case 153:
      ++wordIndex;
      if (wordIndex < wordCount) {
        currentWordIndex = wordIndex;
        TurnCurrentWordToTheCamera();
      } else if (endRequested == 0) {
        // Commands are applied on the main thread, so this is the window's own thread calling.
        endRequested = 1;
        SendMessageA(mainWindow, WM_DESTROY, 0, 0);
      }
      rain.SetActiveCount(
          static_cast<uint32_t>(static_cast<int64_t>(rain.DropCount()) * wordIndex / wordCount));
      break;
    case 154:
      orbiting = orbiting != 0 ? 0 : 1;
      break;
    default:
      break;
  }
  return 0;
}
