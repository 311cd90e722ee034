// The demo JavaScript application: a small stand-in for the product's screens and logic, enough
// to drive the native host end to end. It starts a shift, keeps the work-timer Live Activity up
// to date, acts on the Live Activity's deep links and reports geofence events.
'use strict';

const NativeWidget = NativeModules.NativeWidget;
const shift = { start: 0, breakStart: 0, breakLength: 0, running: false };

function showTimer() {
  NativeWidget.updateWidget(shift.start, shift.breakStart, shift.breakLength, 'demo', [], false);
}

function startShift(now) {
  Object.assign(shift, { start: now, breakStart: 0, breakLength: 0, running: true });
  showTimer();
  console.log('shift started');
}

function handleLink(url) {
  console.log('link ' + url);
  const match = /^corvela:\/\/live-activity\/([a-z-]+)$/.exec(url);
  if (!match || !shift.running) return;
  const now = Date.now();
  switch (match[1]) {
    case 'punchout':
      shift.running = false;
      NativeWidget.stopWidget();
      console.log('punched out');
      break;
    case 'start-break':
      if (shift.breakStart > 0) return;
      shift.breakStart = now;
      showTimer();
      console.log('break started');
      break;
    case 'stop-break':
      if (shift.breakStart <= 0) return;
      shift.breakLength += now - shift.breakStart;
      shift.breakStart = 0;
      showTimer();
      console.log('break stopped');
      break;
  }
}

const geofences = [
  { identifier: 'office', latitude: 48.1374, longitude: 11.5755, radius: 150 },
  { identifier: 'warehouse', latitude: 48.1500, longitude: 11.5400, radius: 200, notifyOnExit: false },
];

async function setUpGeofences() {
  const granted = await NativeWidget.initLocation();
  console.log('location access ' + (granted ? 'granted' : 'not granted'));
  if (!granted) return;
  try {
    await NativeWidget.addGeofences(geofences);
    const ids = await NativeWidget.getGeofences();
    console.log('geofences ' + ids.slice().sort().join(','));
  } catch (e) {
    console.log('geofences failed: ' + e.code + ' ' + e.message);
  }
}

function App(props) {
  if (props.url) console.log('launched with ' + props.url);
  Linking.addEventListener('url', ({ url }) => handleLink(url));

  new NativeEventEmitter(NativeWidget).addListener('onGeofence', (event) => {
    console.log('geofence ' + event.action + ' ' + event.identifier + ' task ' + event.backgroundTaskId);
    NativeWidget.endGeofenceBackgroundTask(event.backgroundTaskId);
  });

  startShift(Date.now());
  setUpGeofences();
}

AppRegistry.registerComponent('Corvela', () => App);
