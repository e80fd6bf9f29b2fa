// The user's stations and the chosen one, as kept in local storage.
import { useCallback, useState } from 'react';
import { currentStation, keepsInStorage, listStations, loadStationStore, saveStationStore, type StationStore } from './stations';

// What became of a new store: refused (nothing changed), in use and saved, or in use for this
// session only because the storage would not take it.
export type StoreChange = 'refused' | 'saved' | 'unsaved';

export function useStationStore() {
  const [store, setStore] = useState<StationStore>(loadStationStore);

  // Refused when the store would not read back as it is: a station shown now must not be gone
  // after a restart.
  const apply = useCallback((next: StationStore): StoreChange => {
    if (!keepsInStorage(next)) return 'refused';
    setStore(next);
    return saveStationStore(next) ? 'saved' : 'unsaved';
  }, []);

  return { store, station: currentStation(store), stations: listStations(store), apply };
}
